// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveLockedDocuments, startLockedFilesSession, type LockedFilesSessionDeps, unsavedLockedNames } from "../../src/app/lockedFilesSession";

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
