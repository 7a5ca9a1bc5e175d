// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CHECK_FAILED, MARKER_SETTLE_MS, MarkerAdoption, WAITS_FOR_LAUNCH } from "../../../src/app/layoutOperations/markerAdoption";

const state = {
  homeFolder: "/l",
  projects: [{ id: "p-a", folderPath: "/l/Alpha -- Project" }],
  fileGroups: [],
  projectLayout: { projects: [{ id: "p-a", folderPath: "/l/Alpha -- Project" }], fileGroups: [], disconnectedGroups: [{ id: "g-old", folderPath: "/l/Old -- Folder" }] },
};
const scanWith = (groups: object[], issues: object[] = []) => ({
  rootPath: "/l",
  rootEntryToken: "t",
  projects: [{ id: "p-a", folderPath: "/l/Alpha -- Project" }],
  groups,
  issues,
});
const NEW_FOLDER = { id: "g-x", folderPath: "/l/Ideas -- Folder", projectId: null };

function harness(options: { scan?: unknown; durable?: () => Promise<void>; repair?: boolean; running?: boolean } = {}) {
  const calls: string[] = [];
  const logged: string[] = [];
  const flags = { repair: options.repair ?? false, running: options.running ?? false };
  const adoption = new MarkerAdoption({
    state: () => state,
    library: () => "/l",
    inRepair: () => flags.repair,
    running: () => flags.running,
    scanMarkers: vi.fn(async (root: string) => (calls.push(`scan ${root}`), options.scan ?? scanWith([NEW_FOLDER]))),
    setRunning: (on) => void calls.push(`running ${on}`),
    makeEverythingDurable: options.durable ?? (async () => void calls.push("durable")),
    reload: () => void calls.push("reload"),
    log: (message) => void logged.push(message),
  });
  return { adoption, calls, logged, flags };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("a Project or Folder marker made outside the app while it runs", () => {
  it("waits 1.5 s after the last marker, then saves everything and loads the page again", async () => {
    const h = harness();
    h.adoption.adopt("/l/Ideas -- Folder/.velmar-group.json");
    await vi.advanceTimersByTimeAsync(MARKER_SETTLE_MS - 100);
    // A second marker restarts the wait.
    h.adoption.adopt("/l/More -- Folder/.velmar-group.json");
    await vi.advanceTimersByTimeAsync(MARKER_SETTLE_MS - 100);
    expect(h.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    expect(h.calls).toEqual(["scan /l", "running true", "durable", "reload"]);
  });

  it.each<[string, string, Parameters<typeof harness>[0]]>([
    ["a marker of a folder the layout already manages", "/l/Alpha -- Project/.velmar-project.json", {}],
    ["a marker in a disconnected Folder's folder", "/l/Old -- Folder/.velmar-group.json", {}],
    ["a scan with nothing new", "/l/Ideas -- Folder/.velmar-group.json", { scan: scanWith([]) }],
    ["a scan with a finding that needs repair", "/l/Ideas -- Folder/.velmar-group.json", { scan: scanWith([NEW_FOLDER], [{ code: "duplicate_identity", id: "p-a" }]) }],
    ["repair", "/l/Ideas -- Folder/.velmar-group.json", { repair: true }],
    ["a layout operation running", "/l/Ideas -- Folder/.velmar-group.json", { running: true }],
  ])("does not reload for %s", async (_name, marker, options) => {
    const h = harness(options);
    h.adoption.adopt(marker);
    await vi.advanceTimersByTimeAsync(MARKER_SETTLE_MS);
    expect(h.calls.filter((call) => call !== "scan /l")).toEqual([]);
  });

  it("leaves the markers for the next launch when saving fails, and logs a failed check", async () => {
    const h = harness({ durable: async () => Promise.reject(new Error("disk full")) });
    h.adoption.adopt("/l/Ideas -- Folder/.velmar-group.json");
    await vi.advanceTimersByTimeAsync(MARKER_SETTLE_MS);
    expect(h.calls).toEqual(["scan /l", "running true", "running false"]);
    expect(h.logged).toEqual([WAITS_FOR_LAUNCH]);

    const broken = harness({ scan: { nonsense: true } });
    broken.adoption.adopt("/l/Ideas -- Folder/.velmar-group.json");
    await vi.advanceTimersByTimeAsync(MARKER_SETTLE_MS);
    expect(broken.calls).toEqual(["scan /l"]);
    expect(broken.logged).toEqual([CHECK_FAILED]);
  });
});
