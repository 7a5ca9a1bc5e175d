// @vitest-environment node
import { describe, expect, it } from "vitest";
import { HEADER_CLICK_DELAY_MS, HeaderClicks } from "../../../src/stores/sidebar";

function timers() {
  const pending = new Map<number, () => void>();
  let id = 0;
  return {
    pending,
    port: {
      setTimeout: (run: () => void) => (pending.set(++id, run), id),
      clearTimeout: (handle: unknown) => void pending.delete(handle as number),
    },
    fire: () => {
      for (const [key, run] of [...pending]) {
        pending.delete(key);
        run();
      }
    },
  };
}

describe("Folder header clicks", () => {
  it("toggles after the delay when no double click follows", () => {
    const clock = timers();
    const done: string[] = [];
    const clicks = new HeaderClicks(clock.port, { toggle: (id) => done.push(`toggle ${id}`), focus: (id) => done.push(`focus ${id}`) });
    clicks.click("g1");
    expect(done).toEqual([]);
    expect(HEADER_CLICK_DELAY_MS).toBe(220);
    clock.fire();
    expect(done).toEqual(["toggle g1"]);
  });

  it("a double click focuses the Folder and does not toggle it", () => {
    const clock = timers();
    const done: string[] = [];
    const clicks = new HeaderClicks(clock.port, { toggle: (id) => done.push(`toggle ${id}`), focus: (id) => done.push(`focus ${id}`) });
    clicks.click("g1");
    clicks.click("g1");
    clicks.doubleClick("g1");
    clock.fire();
    expect(done).toEqual(["focus g1"]);
    expect(clock.pending.size).toBe(0);
  });
});
