// @vitest-environment node
import { describe, expect, it } from "vitest";
import { hoverCardPlacement, NewItemHighlight, NEW_ITEM_HIGHLIGHT_MS } from "../../../src/views/sidePanel/hoverCardTiming";

const view = { width: 1000, height: 800 };

describe("hover card placement", () => {
  it.each([
    ["4 px below a narrow item, at least 220 px wide", { left: 100, top: 100, width: 150, height: 20 }, 60, { left: 100, top: 124, width: 220 }],
    ["as wide as a mid-sized item", { left: 100, top: 100, width: 300, height: 20 }, 60, { left: 100, top: 124, width: 300 }],
    ["at most 360 px wide", { left: 100, top: 100, width: 600, height: 20 }, 60, { left: 100, top: 124, width: 360 }],
    ["above the item when there is no room below", { left: 100, top: 740, width: 200, height: 20 }, 60, { left: 100, top: 676, width: 220 }],
    ["4 px inside the right edge", { left: 900, top: 100, width: 200, height: 20 }, 60, { left: 776, top: 124, width: 220 }],
    ["4 px inside the top when it fits neither way", { left: 0, top: 30, width: 200, height: 20 }, 790, { left: 4, top: 4, width: 220 }],
  ])("sits %s", (_, item, height, expected) => {
    expect(hoverCardPlacement(item, height, view)).toEqual(expected);
  });

  it("fits exactly below when the card ends 4 px above the window's bottom", () => {
    expect(hoverCardPlacement({ left: 10, top: 700, width: 250, height: 20 }, 72, view).top).toBe(724);
    expect(hoverCardPlacement({ left: 10, top: 700, width: 250, height: 20 }, 73, view).top).toBe(623);
  });
});

describe("the new-item highlight", () => {
  // A clock whose pending callbacks run only when the test says so.
  const clock = () => {
    const pending = new Map<number, () => void>();
    let next = 0;
    return {
      setTimeout: (run: () => void, _ms: number) => (pending.set(++next, run), next),
      clearTimeout: (id: unknown) => void pending.delete(id as number),
      runAll: () => [...pending.values()].forEach((run) => run()),
    };
  };

  it("unmarks after its time, and never once the panel has stopped it", () => {
    const marks: (string | null)[] = [];
    const running = clock();
    const highlight = new NewItemHighlight((id) => marks.push(id), running);
    highlight.show("t1");
    running.runAll();
    expect(marks).toEqual(["t1", null]);
    const stopped = clock();
    const gone = new NewItemHighlight((id) => marks.push(id), stopped);
    gone.show("t2");
    gone.stop();
    stopped.runAll();
    expect(marks).toEqual(["t1", null, "t2"]);
    expect(NEW_ITEM_HIGHLIGHT_MS).toBe(800);
  });
});
