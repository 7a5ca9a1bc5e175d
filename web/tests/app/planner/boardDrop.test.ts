import { afterEach, describe, expect, it } from "vitest";
import { boardDropAt } from "../../../src/app/planner/boardDrop";
import { setBox } from "../../ui/dom";

const original = document.elementFromPoint;
afterEach(() => {
  document.elementFromPoint = original;
  document.body.innerHTML = "";
});

// A board column whose shown cards are the full list's cards 0 and 2 (card 1 is hidden).
function column(): HTMLElement {
  document.body.innerHTML = `
    <section data-board-column="c1" data-board-id="b1">
      <div data-board-cards="c1"><div data-raw-index="0"></div><div data-raw-index="2"></div></div>
    </section>
    <p id="outside"></p>`;
  const cards = document.querySelectorAll("[data-raw-index]");
  cards.forEach((card, i) => setBox(card, { left: 0, top: i * 40, width: 200, height: 40 }));
  return document.querySelector("section")!;
}

describe("a task released over the board", () => {
  it.each([
    ["above the first card's middle", 10, 0],
    ["below the first card's middle", 30, 2],
    ["below every card", 75, null],
  ])("%s lands at %s", (_what, y, index) => {
    const target = column();
    document.elementFromPoint = () => target.querySelector("[data-board-cards]");
    expect(boardDropAt({ x: 5, y })).toEqual({ boardId: "b1", columnId: "c1", index });
  });

  it("lands nowhere outside a column", () => {
    column();
    document.elementFromPoint = () => document.getElementById("outside");
    expect(boardDropAt({ x: 5, y: 5 })).toBeNull();
  });
});
