// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readTracker } from "../../../src/model/planner";
import { TRACKER_SAVE_DELAY_MS, TrackerStore, withHistorySection, type TrackerTimers } from "../../../src/stores/planner/trackerStore";
import { clearHabitChecks } from "../../../src/views/planner";

/** Timers the test moves by hand. */
function manualTimers() {
  let now = 0;
  const pending = new Map<number, { at: number; run: () => void }>();
  let next = 1;
  const timers: TrackerTimers = {
    set: (run, ms) => (pending.set(next, { at: now + ms, run }), next++),
    clear: (handle) => pending.delete(handle as number),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const [id, timer] of [...pending]) if (timer.at <= now) (pending.delete(id), timer.run());
  };
  return { timers, advance };
}

function setup(files: Record<string, string> = {}) {
  const disk = new Map(Object.entries(files));
  const writes: string[] = [];
  const failing = new Set<string>();
  let gate: Promise<void> | null = null;
  const reports: string[] = [];
  const clock = manualTimers();
  const store = new TrackerStore(
    {
      read: async (path) => disk.get(path) ?? null,
      write: async (path, text) => {
        writes.push(path);
        if (gate) await gate;
        if (failing.has(path)) throw new Error("disk full");
        disk.set(path, text);
      },
    },
    (message) => reports.push(message),
    clock.timers,
  );
  const hold = () => {
    let release!: () => void;
    gate = new Promise((r) => (release = r));
    return () => {
      gate = null;
      release();
    };
  };
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { store, disk, writes, failing, reports, clock, hold, settle };
}

const habit = (name: string, checked: Record<string, boolean> = {}) => ({ id: `habit-${name}`, name, checked });

describe("saving the Tracker", () => {
  it("saves changes once, a short while after the last one", async () => {
    const { store, disk, writes, clock, settle } = setup();
    await store.load("/lib");
    store.change((d) => ({ ...d, notes: "one" }));
    clock.advance(TRACKER_SAVE_DELAY_MS - 1);
    store.change((d) => ({ ...d, notes: "two" }));
    clock.advance(TRACKER_SAVE_DELAY_MS - 1);
    await settle();
    expect(writes).toEqual([]);
    clock.advance(1);
    await settle();
    expect(writes).toEqual(["/lib/Tracker.md"]);
    expect(readTracker(disk.get("/lib/Tracker.md")!).notes).toBe("two");
  });

  it("a change made while a save runs is saved by the next pass", async () => {
    const { store, disk, writes, clock, hold, settle } = setup();
    await store.load("/lib");
    store.change((d) => ({ ...d, notes: "first" }));
    const release = hold();
    clock.advance(TRACKER_SAVE_DELAY_MS);
    await settle();
    store.change((d) => ({ ...d, notes: "second" }));
    clock.advance(TRACKER_SAVE_DELAY_MS);
    release();
    await store.persist();
    expect(writes.length).toBe(2);
    expect(readTracker(disk.get("/lib/Tracker.md")!).notes).toBe("second");
  });

  it("a Tracker that cannot be read is never overwritten", async () => {
    const broken = '---\n{"habits": [\n---\nnotes';
    const { store, disk, writes, reports } = setup({ "/lib/Tracker.md": broken });
    await store.load("/lib");
    expect(reports).toEqual(["Tracker file could not be loaded; saving remains disabled:"]);
    store.change((d) => ({ ...d, notes: "new" }));
    await store.persist();
    expect(writes).toEqual([]);
    expect(disk.get("/lib/Tracker.md")).toBe(broken);
  });

  it("switching library folders saves the old Tracker first; an empty folder is refused", async () => {
    const { store, disk } = setup({ "/b/Tracker.md": "b notes" });
    await store.load("/a");
    store.change((d) => ({ ...d, notes: "a notes" }));
    await store.load("/b");
    expect(readTracker(disk.get("/a/Tracker.md")!).notes).toBe("a notes");
    expect(store.state.get().data.notes).toBe("b notes");
    await expect(store.load(" ")).rejects.toThrow("Tracker home folder cannot be empty");
  });

  it("answers how a switch went: loaded, failed to read, or overtaken by a newer switch", async () => {
    const { store } = setup({ "/b/Tracker.md": "b notes", "/broken/Tracker.md": '---\n{"habits": [\n---\n' });
    expect(await store.load("/b")).toBe("loaded");
    expect(await store.load("/broken")).toBe("failed");
    const first = store.load("/a");
    const second = store.load("/b");
    expect([await first, await second]).toEqual(["superseded", "loaded"]);
    expect(store.state.get().home).toBe("/b");
  });
});

describe("the weekly history", () => {
  it("writes the closed week after the title, replacing that week's older section, then clears the checks", async () => {
    const old = "# Tracker History\n\n## Week of 2026-02-23\n\n---\nold\n---\n\n## Week of 2026-03-02\n\n---\nstale\n---\n";
    const { store, disk } = setup({ "/lib/TrackerHistory.md": old });
    await store.load("/lib");
    store.change((d) => ({ ...d, habits: [habit("Run", { Monday: true, Friday: true })] }));
    await store.closeWeek("2026-03-02", "Monday", clearHabitChecks);
    const history = disk.get("/lib/TrackerHistory.md")!;
    expect(history).toBe(
      "# Tracker History\n\n## Week of 2026-03-02\n\n---\nweekStart: 2026-03-02\nfirstDay: Monday\n- Run: Monday, Friday\n---\n\n## Week of 2026-02-23\n\n---\nold\n---\n",
    );
    expect(store.state.get().data.habits).toEqual([habit("Run")]);
  });

  it("logs a failed history write and keeps the checks, so the week can be closed again", async () => {
    const { store, disk, failing, reports } = setup();
    await store.load("/lib");
    store.change((d) => ({ ...d, habits: [habit("Run", { Monday: true })] }));
    failing.add("/lib/TrackerHistory.md");
    expect(await store.closeWeek("2026-03-02", "Monday", clearHabitChecks)).toBe(false);
    expect(reports).toEqual(["Failed to save Tracker history:"]);
    expect(store.state.get().data.habits).toEqual([habit("Run", { Monday: true })]);
    failing.clear();
    expect(await store.closeWeek("2026-03-02", "Monday", clearHabitChecks)).toBe(true);
    expect(disk.get("/lib/TrackerHistory.md")).toContain("- Run: Monday");
  });

  it("writes nothing for a week without any habit", async () => {
    const { store, writes } = setup();
    await store.load("/lib");
    await store.closeWeek("2026-03-02", "Monday", clearHabitChecks);
    expect(writes).toEqual([]);
  });

  it("starts the history file with its title when there is none", () => {
    expect(withHistorySection("", "2026-03-02", "## Week of 2026-03-02\n\nbody\n")).toBe("# Tracker History\n\n## Week of 2026-03-02\n\nbody\n");
  });
});
