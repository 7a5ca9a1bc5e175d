// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BUBBLE_FEED_DELAY_MS, startBubbleFeed } from "../../../src/app/bubble";

describe("sending the bubble's feed", () => {
  let feed: string;
  let listeners: (() => void)[];
  let sent: string[];
  let failing: boolean;
  let stop: () => void;
  const change = (next: string) => {
    feed = next;
    for (const listener of listeners) listener();
  };

  beforeEach(() => {
    vi.useFakeTimers();
    feed = "a";
    listeners = [];
    sent = [];
    failing = false;
    stop = startBubbleFeed({
      feed: () => feed,
      subscribe: (listener) => {
        listeners.push(listener);
        return () => listeners.splice(listeners.indexOf(listener), 1);
      },
      send: (text) => {
        sent.push(text);
        return failing ? Promise.reject(new Error("no bubble")) : Promise.resolve();
      },
    });
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  it("sends the first feed 200 ms after it starts, not before", () => {
    vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS - 1);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual(["a"]);
  });

  it("waits 200 ms after the last of several changes and sends only the newest", () => {
    vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS);
    for (const next of ["b", "c", "d"]) {
      change(next);
      vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS - 50);
    }
    expect(sent).toEqual(["a"]);
    vi.advanceTimersByTime(50);
    expect(sent).toEqual(["a", "d"]);
  });

  it.each([
    ["an unrelated change", ["a"], ["a"]],
    ["a change undone before the delay", ["b", "a"], ["a"]],
    ["a real change", ["b"], ["a", "b"]],
  ])("after %s sends %j", (_case, changes, expected) => {
    vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS);
    for (const next of changes) change(next);
    vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS * 5);
    expect(sent).toEqual(expected);
  });

  it("ignores a failed send and sends the next change", async () => {
    failing = true;
    vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS);
    await Promise.resolve();
    failing = false;
    change("b");
    vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS);
    expect(sent).toEqual(["a", "b"]);
  });

  it("sends nothing once stopped", () => {
    change("b");
    stop();
    vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS * 5);
    change("c");
    vi.advanceTimersByTime(BUBBLE_FEED_DELAY_MS * 5);
    expect(sent).toEqual([]);
  });
});
