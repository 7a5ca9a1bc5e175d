// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseTimeText } from "../../../src/model/alarms";
import { AlarmStore, RE_RING_MS, startAlarmRinger, type RingerDeps } from "../../../src/stores/alarms";

const START = new Date(2026, 2, 13, 10, 20, 0).getTime();

function ringer(store: AlarmStore, overrides: Partial<RingerDeps> = {}) {
  const rung: string[] = [];
  const wakes: (() => void)[] = [];
  const attention = vi.fn();
  const stop = startAlarmRinger({
    store,
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as number),
    onWake: (check) => {
      wakes.push(check);
      return () => {};
    },
    windowFocused: () => false,
    requestAttention: attention,
    ring: async (path, title, body) => void rung.push(`${path} | ${title} | ${body}`),
    ...overrides,
  });
  return { rung, wakes, attention, stop };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => vi.useRealTimers());

describe("alarm store", () => {
  it("tells its listeners of changes only", () => {
    const store = new AlarmStore();
    const heard = vi.fn();
    store.subscribe(heard);
    store.set(["/a.md"], 10);
    store.set(["/a.md"], 10);
    store.setSound("chime");
    expect(heard).toHaveBeenCalledTimes(1);
    store.setSound("bell");
    store.set(["/b.md"], 20);
    expect(store.fileAlarms()).toEqual({ sound: "bell", alarms: { "/a.md": { at: 10, sound: "chime" }, "/b.md": { at: 20, sound: "bell" } } });
  });

  it("follows renames and removals", () => {
    const store = new AlarmStore({ alarms: { "/n/a.md": { at: 1 }, "/n/b.md": { at: 2 }, "/x.md": { at: 3 } } });
    store.remap((path) => (path.startsWith("/n/") ? "/m/" + path.slice(3) : null));
    store.remove((path) => path === "/x.md");
    expect(Object.keys(store.fileAlarms().alarms).sort()).toEqual(["/m/a.md", "/m/b.md"]);
  });
});

describe("firing loop", () => {
  it("rings an alarm set for in 1 minute with the document's title, and again an hour later", async () => {
    const store = new AlarmStore();
    const { rung, attention } = ringer(store);
    store.set(["/notes/Weekly plan.md"], parseTimeText("in 1 minute", new Date())!.getTime());
    await vi.advanceTimersByTimeAsync(59_999);
    expect(rung).toEqual([]);
    await vi.advanceTimersByTimeAsync(50);
    expect(rung).toEqual(["/notes/Weekly plan.md | Weekly plan | Alarm"]);
    expect(attention).toHaveBeenCalledTimes(1);
    expect(store.fired().map((f) => f.path)).toEqual(["/notes/Weekly plan.md"]);

    await vi.advanceTimersByTimeAsync(RE_RING_MS - 1_000);
    expect(rung).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1_100);
    expect(rung).toHaveLength(2);
  });

  it("rings even when the window cannot be asked for attention", async () => {
    const store = new AlarmStore();
    const showError = vi.fn();
    const { rung } = ringer(store, { requestAttention: () => { throw new Error("no window"); }, showError });
    store.set(["/a.md"], Date.now());
    await vi.advanceTimersByTimeAsync(60);
    expect(rung).toEqual(["/a.md | a | Alarm"]);
    expect(showError).toHaveBeenCalledWith("no window");
  });

  it("a snoozed alarm stays quiet until its new time", async () => {
    const store = new AlarmStore();
    const { rung } = ringer(store);
    store.set(["/a.markdown"], Date.now() + 1_000);
    await vi.advanceTimersByTimeAsync(1_100);
    expect(rung).toEqual(["/a.markdown | a | Alarm"]);
    store.hideFired();
    expect(store.fired()).toEqual([]);
    store.snooze("/a.markdown", Date.now() + 5 * 60_000);
    expect(store.alarmOf("/a.markdown")).toEqual({ at: Date.now() + 300_000, sound: "chime" });
    await vi.advanceTimersByTimeAsync(5 * 60_000 - 1);
    expect(rung).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(51);
    expect(rung).toHaveLength(2);
  });

  it("checks at most a minute ahead and whenever the window wakes", async () => {
    const store = new AlarmStore();
    const { rung, wakes } = ringer(store, { windowFocused: () => true });
    store.set(["/far.md"], Date.now() + 10 * 60_000);
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(vi.getTimerCount()).toBe(1);
    // The clock jumped (the machine slept): the next wake rings it.
    vi.setSystemTime(Date.now() + 20 * 60_000);
    wakes[0]!();
    expect(rung).toEqual(["/far.md | far | Alarm"]);
  });
});
