// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  saveLockedDocuments,
  startLockedFilesSession,
  type LockedFilesSessionDeps,
  unsavedLockedNames,
  withholdLockedDocuments,
  type WithholdLockedDocumentsDeps,
} from "../../src/app/lockedFilesSession";

let calls: string[];
let unlocked: boolean;
let minutes: number;
let activity: () => void;
let settingChanged: () => void;
let stop: () => void;

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  calls = [];
  unlocked = true;
  minutes = 5;
  const deps: LockedFilesSessionDeps = {
    unlocked: () => unlocked,
    autoLockMinutes: () => minutes,
    subscribeAutoLockMinutes: (listener) => ((settingChanged = listener), () => undefined),
    touch: async () => (calls.push("touch"), true),
    setAutoLock: async (m) => void calls.push(`auto-lock ${m}`),
    lockNow: async () => void calls.push("lock now"),
    refreshStatus: async () => void calls.push("refresh"),
    onActivity: (listener) => ((activity = listener), () => undefined),
    every: (ms, run) => {
      const timer = setInterval(run, ms);
      return () => clearInterval(timer);
    },
    now: () => Date.now(),
    log: () => undefined,
  };
  stop = startLockedFilesSession(deps);
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe("the page's unlock session", () => {
  it("sends the chosen minutes at start and on every change, none for never", () => {
    minutes = 0;
    settingChanged();
    minutes = 15;
    settingChanged();
    settingChanged();
    expect(calls).toEqual(["auto-lock 5", "auto-lock null", "auto-lock 15"]);
  });

  it("touches on activity at most every 30 seconds", async () => {
    activity();
    vi.advanceTimersByTime(29_000);
    activity();
    vi.advanceTimersByTime(1_000);
    activity();
    await Promise.resolve();
    expect(calls.filter((c) => c === "touch")).toHaveLength(2);
  });

  it("locks after the chosen minutes without activity, and never when set to never", () => {
    vi.advanceTimersByTime(4 * 60_000 + 50_000);
    activity();
    vi.advanceTimersByTime(4 * 60_000 + 50_000);
    expect(calls).not.toContain("lock now");
    vi.advanceTimersByTime(10_000);
    expect(calls).toContain("lock now");

    calls.length = 0;
    minutes = 0;
    settingChanged();
    vi.advanceTimersByTime(60 * 60_000);
    expect(calls).toEqual(["auto-lock null"]);
  });

  it("counts the quiet time from the unlock, not from before a long locked spell", () => {
    unlocked = false;
    // Locked for twenty minutes of work (the PIN typed while locked is no activity of the session).
    vi.advanceTimersByTime(20 * 60_000);
    activity();
    unlocked = true;
    vi.advanceTimersByTime(4 * 60_000 + 40_000);
    expect(calls).not.toContain("lock now");
    vi.advanceTimersByTime(30_000);
    expect(calls).toContain("lock now");
  });

  it("does nothing while locked", () => {
    unlocked = false;
    activity();
    vi.advanceTimersByTime(60 * 60_000);
    expect(calls).toEqual(["auto-lock 5"]);
  });
});

describe("saving before the session locks", () => {
  it("saves the open document and every other loaded locked one, even when one of them fails", async () => {
    const saved: string[] = [];
    const logged: string[] = [];
    await saveLockedDocuments({
      saveCurrent: async () => void saved.push("current"),
      loaded: () => [
        { id: "a", path: "/lib/A.mdlock" },
        { id: "b", path: "/lib/B.md" },
        { id: "c", path: "/lib/C.mdlock" },
        { id: "d", path: "/lib/D.mdlock" },
      ],
      isLocked: (path) => path.endsWith(".mdlock"),
      flush: async (id) => {
        if (id === "c") throw new Error("disk full");
        saved.push(id);
      },
      log: (message, error) => void logged.push(`${message} ${(error as Error).message}`),
    });
    expect(saved).toEqual(["current", "a", "d"]);
    expect(logged).toEqual(["Saving locked documents before locking failed: disk full"]);
  });
});

describe("when the session locks by itself", () => {
  // A page holding A (open, typed on), B and a plain C; `fails` names the
  // documents whose save the core refuses.
  function page(options: { fails?: string[]; unlockedWhileSaving?: boolean } = {}) {
    const steps: string[] = [];
    const written = new Set<string>();
    let locked = true;
    const deps: WithholdLockedDocumentsDeps = {
      putCurrentBehindPad: () => void steps.push("pad"),
      saveCurrent: async () => {
        steps.push("save open a");
        if (!options.fails?.includes("a")) written.add("a");
      },
      loaded: () => [
        { id: "a", path: "/lib/A.mdlock" },
        { id: "b", path: "/lib/B.mdlock" },
        { id: "c", path: "/lib/C.md" },
      ],
      isLocked: (path) => path.endsWith(".mdlock"),
      flush: async (id) => {
        steps.push(`flush ${id}`);
        if (options.unlockedWhileSaving) locked = false;
        if (options.fails?.includes(id)) throw new Error("locked");
        written.add(id);
      },
      log: () => undefined,
      locked: () => locked,
      unsavedNames: () => ["A.mdlock", "B.mdlock"].filter((name) => !written.has(name[0].toLowerCase())),
      drop: (path) => void steps.push(`drop ${path}`),
      showErrorToast: (text) => void steps.push(`toast ${text}`),
    };
    return { steps, run: () => withholdLockedDocuments(deps) };
  }

  it("puts the open document behind the pad, saves every locked document, then lets them go", async () => {
    const { steps, run } = page();
    await run();
    expect(steps).toEqual(["pad", "save open a", "flush a", "flush b", "drop /lib/A.mdlock", "drop /lib/B.mdlock", "pad"]);
  });

  it("names only what still could not be saved", async () => {
    const { steps, run } = page({ fails: ["b"] });
    await run();
    expect(steps.filter((step) => step.startsWith("drop") || step.startsWith("toast"))).toEqual([
      "drop /lib/A.mdlock",
      "drop /lib/B.mdlock",
      "toast Locked before the last changes to B.mdlock could be saved.",
    ]);
  });

  it("keeps the documents when the session was unlocked again while saving", async () => {
    const { steps, run } = page({ unlockedWhileSaving: true });
    await run();
    expect(steps.some((step) => step.startsWith("drop") || step.startsWith("toast"))).toBe(false);
  });
});

describe("edits a lock takes away", () => {
  const doc = (path: string, body: string, saved: boolean) => ({ path, name: path.slice(1), body, localVersion: saved ? 1 : 2, persistedVersion: 1 });
  const isLocked = (path: string) => path.endsWith(".mdlock");
  it.each([
    ["none when every locked document is written and the editor holds what the store holds", { path: "/a.mdlock", content: "A" }, []],
    ["a locked document the store has not written", { path: null, content: "" }, ["b.mdlock"], [doc("/b.mdlock", "B", false)]],
    ["the open locked document whose editor text has not reached the store", { path: "/a.mdlock", content: "A, typed on" }, ["a.mdlock"]],
    ["never a plain document", { path: "/c.md", content: "changed" }, [], [doc("/c.md", "C", false)]],
  ])("%s", (_what, editor, names, extra = []) => {
    const loaded = [doc("/a.mdlock", "A", true), ...extra];
    expect(unsavedLockedNames(loaded, isLocked, editor)).toEqual(names);
  });
});
