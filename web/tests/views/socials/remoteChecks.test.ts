// @vitest-environment node
// Zernio's checks shared by the views of a file: one wait and one request per
// file, however many views follow it, and none once no view is left.
import { describe, expect, it } from "vitest";
import { RemoteChecks, type CheckTimers } from "../../../src/views/socials";
import type { ZernioValidation } from "../../../src/stores/socials";

function checks() {
  const waits = new Map<number, () => void>();
  let next = 0;
  const timers: CheckTimers = {
    setTimeout: (run) => (waits.set(++next, run), next),
    clearTimeout: (handle) => void waits.delete(handle as number),
  };
  const asked: unknown[] = [];
  const answers: ((v: ZernioValidation) => void)[] = [];
  const hub = new RemoteChecks((body) => (asked.push(body), new Promise((resolve) => answers.push(resolve))), timers);
  const runWaits = () => {
    const due = [...waits.values()];
    waits.clear();
    for (const run of due) run();
  };
  return { hub, waits, asked, answers, runWaits };
}
const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};
const OK: ZernioValidation = { valid: true, errors: [], warnings: [] };

describe("checks shared by the views of a file", () => {
  it.each([
    { name: "two views of one file", views: [["/a.md", '{"a":1}'], ["/a.md", '{"a":1}']], requests: 1 },
    { name: "views of two files", views: [["/a.md", '{"a":1}'], ["/b.md", '{"a":1}']], requests: 2 },
    { name: "a view with nothing to send", views: [["/a.md", null], ["/b.md", '{"b":2}']], requests: 1 },
  ] as { name: string; views: [string, string | null][]; requests: number }[])("$name ask $requests time(s)", async ({ views, requests }) => {
    const c = checks();
    const told: string[] = [];
    for (const [file, key] of views) c.hub.watch(file, key, () => told.push(file));
    expect(c.waits.size).toBe(requests);
    c.runWaits();
    expect(c.asked).toHaveLength(requests);
    for (const answer of c.answers) answer(OK);
    await settle();
    for (const [file, key] of views) expect(c.hub.check(file).state).toBe(key === null ? "idle" : "done");
  });

  it("stops waiting when the last view of the file goes, and drops an answer that comes after", async () => {
    const c = checks();
    const stopA = c.hub.watch("/a.md", '{"a":1}', () => undefined);
    const stopB = c.hub.watch("/a.md", '{"a":1}', () => undefined);
    stopA();
    expect(c.waits.size).toBe(1);
    c.runWaits();
    stopB();
    c.answers[0]!(OK);
    await settle();
    expect(c.hub.check("/a.md")).toEqual({ state: "idle" });
    c.hub.watch("/a.md", '{"a":1}', () => undefined);
    const stop = c.hub.watch("/b.md", '{"b":1}', () => undefined);
    stop();
    expect(c.waits.size).toBe(1);
  });
});
