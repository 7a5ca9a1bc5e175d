import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextWakeDelay, wakeDue } from "../../../src/model/snoozes";
import { startSnoozeWaker } from "../../../src/stores/snoozes";

const START = new Date(2026, 2, 13, 10, 0).getTime();

describe("snoozes waking", () => {
  it("removes the due snoozes and puts their documents first, earliest first", () => {
    const snoozes = { "/a.md": START - 1, "/b.md": START - 5, "/c.md": START + 10 };
    expect(wakeDue(snoozes, ["/x.md", "/a.md"], START)).toEqual({ snoozes: { "/c.md": START + 10 }, order: ["/b.md", "/a.md", "/x.md"] });
    expect(wakeDue({ "/c.md": START + 10 }, [], START)).toBeNull();
  });

  it.each([
    [{}, null],
    [{ "/a.md": START + 1_000 }, 1_050],
    [{ "/a.md": START - 1_000 }, 0],
    [{ "/a.md": START + 5 * 3_600_000 }, 3_600_000],
  ])("next wake for %j is %s ms away", (snoozes, delay) => {
    expect(nextWakeDelay(snoozes, START)).toBe(delay);
  });
});

describe("snooze waker", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(START);
  });
  afterEach(() => vi.useRealTimers());

  function run(saved: { snoozes: Record<string, number>; order: string[] }) {
    const listeners = new Set<() => void>();
    const wakes: (() => void)[] = [];
    const stop = startSnoozeWaker({
      read: () => saved,
      write: (snoozes, order) => {
        saved = { snoozes, order };
        for (const listener of listeners) listener();
      },
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      now: () => Date.now(),
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (handle) => clearTimeout(handle as number),
      onWake: (check) => {
        wakes.push(check);
        return () => {};
      },
    });
    return { state: () => saved, wakes, stop };
  }

  it("wakes what is due at once, the rest at its time, and checks again when the window wakes", async () => {
    const waker = run({ snoozes: { "/past.md": START - 1, "/soon.md": START + 60_000, "/far.md": START + 3 * 3_600_000 }, order: ["/x.md"] });
    expect(waker.state()).toEqual({ snoozes: { "/soon.md": START + 60_000, "/far.md": START + 3 * 3_600_000 }, order: ["/past.md", "/x.md"] });
    await vi.advanceTimersByTimeAsync(60_049);
    expect(waker.state().snoozes["/soon.md"]).toBeDefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(waker.state().order).toEqual(["/soon.md", "/past.md", "/x.md"]);
    // The machine slept past the last one: the next focus wakes it.
    vi.setSystemTime(START + 4 * 3_600_000);
    waker.wakes[0]!();
    expect(waker.state()).toEqual({ snoozes: {}, order: ["/far.md", "/soon.md", "/past.md", "/x.md"] });
    expect(vi.getTimerCount()).toBe(0);
    waker.stop();
  });
});
