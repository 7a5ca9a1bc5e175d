// @vitest-environment node
import { describe, expect, it } from "vitest";
import { HOVER_SWITCH_MS, HoverSwitch } from "../../../src/stores/sidebar";

// A clock the test moves by hand: nothing fires unless the test says time passed.
function manualTimers() {
  let now = 0;
  let pending: { at: number; run: () => void; id: number }[] = [];
  let ids = 0;
  return {
    setTimeout: (run: () => void, ms: number) => {
      const id = ++ids;
      pending.push({ at: now + ms, run, id });
      return id;
    },
    clearTimeout: (id: unknown) => void (pending = pending.filter((timer) => timer.id !== id)),
    advance(ms: number) {
      now += ms;
      const due = pending.filter((timer) => timer.at <= now);
      pending = pending.filter((timer) => timer.at > now);
      due.forEach((timer) => timer.run());
    },
  };
}

type Step = [string | null, number] | ["end", number];

describe("hover switching while dragging", () => {
  it.each<[string, Step[], string[]]>([
    ["resting 300 ms on the Board button switches to it", [["mode:board", HOVER_SWITCH_MS]], ["mode:board"]],
    ["leaving earlier switches nothing", [["mode:board", HOVER_SWITCH_MS - 1], [null, 1000]], []],
    ["moving within the same button keeps the first timer", [["mode:board", 200], ["mode:board", 100]], ["mode:board"]],
    ["moving to another target starts again", [["mode:board", 200], ["tab:today", 200], ["tab:today", 100]], ["tab:today"]],
    ["the drag ending cancels", [["mode:planner", 299], ["end", 1000]], []],
    ["a second rest on the same target after leaving fires again", [["tab:today", 300], [null, 10], ["tab:today", 300]], ["tab:today", "tab:today"]],
  ])("%s", (_what, steps, fired) => {
    const timers = manualTimers();
    const seen: string[] = [];
    const hover = new HoverSwitch(timers, (key) => seen.push(key));
    for (const [key, wait] of steps) {
      if (key === "end") hover.end();
      else hover.over(key);
      timers.advance(wait);
    }
    expect(seen).toEqual(fired);
  });
});
