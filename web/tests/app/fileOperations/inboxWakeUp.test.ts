import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startInboxWakeUp } from "../../../src/app/fileOperations/inboxWakeUp";
import { createStateCell } from "../../../src/stores/activation";

beforeEach(() => vi.useFakeTimers({ now: 1_000 }));
afterEach(() => vi.useRealTimers());

function start(snoozes: Record<string, number>) {
  const cell = createStateCell<Record<string, unknown>>({ inboxSnoozes: snoozes, inboxOrder: ["/x.md"] });
  let shown = () => undefined as void;
  const stop = startInboxWakeUp({
    settings: () => cell.get(),
    updateSettings: (patch) => cell.update((s) => ({ ...s, ...patch })),
    subscribe: (listener) => cell.subscribe(listener),
    onShown: (listener) => ((shown = listener), () => undefined),
    setTimer: (ms, run) => {
      const timer = setTimeout(run, ms);
      return () => clearTimeout(timer);
    },
    now: () => Date.now(),
  });
  return { cell, stop, shown: () => shown() };
}

describe("waking snoozed Inbox documents", () => {
  it("wakes what is due at start and each later snooze 50 ms after its time, to the front", () => {
    const { cell, stop } = start({ "/past.md": 500, "/soon.md": 3_000 });
    expect(cell.get()).toEqual({ inboxSnoozes: { "/soon.md": 3_000 }, inboxOrder: ["/past.md", "/x.md"] });
    vi.advanceTimersByTime(2_049);
    expect(cell.get().inboxSnoozes).toEqual({ "/soon.md": 3_000 });
    vi.advanceTimersByTime(1);
    expect(cell.get()).toEqual({ inboxSnoozes: {}, inboxOrder: ["/soon.md", "/past.md", "/x.md"] });
    stop();
  });

  it("checks again when the window is shown and when a snooze is added", () => {
    const { cell, stop, shown } = start({ "/late.md": 10_000_000 });
    vi.setSystemTime(10_000_100);
    shown();
    expect(cell.get().inboxSnoozes).toEqual({});
    cell.update((s) => ({ ...s, inboxSnoozes: { "/new.md": 10_000_200 } }));
    vi.advanceTimersByTime(150);
    expect(cell.get().inboxSnoozes).toEqual({});
    expect(vi.getTimerCount()).toBe(0);
    stop();
  });
});
