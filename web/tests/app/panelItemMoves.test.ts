import { afterEach, describe, expect, it } from "vitest";
import { DROP_DAY_CLASS, DROP_DOCUMENT_CLASS, documentAt, markDropDay, markDropDocument } from "../../src/app/panelItemMoves";

const original = document.elementFromPoint;
afterEach(() => {
  document.elementFromPoint = original;
  document.body.innerHTML = "";
});

describe("the document a dragged side-panel item is over", () => {
  it("is marked unless it is the item's own document or no Markdown file, and the mark goes when the drag ends", () => {
    document.body.innerHTML = `
      <div data-drag-path="/lib/Other.md"><span id="other">Other</span></div>
      <div data-drag-path="/lib/Own.md"><span id="own">Own</span></div>
      <div data-drag-path="/lib/photo.png"><span id="photo">photo</span></div>`;
    const over = (id: string) => (document.elementFromPoint = () => document.getElementById(id));
    const marked = () => [...document.querySelectorAll(`.${DROP_DOCUMENT_CLASS}`)].map((row) => (row as HTMLElement).dataset.dragPath);

    over("other");
    expect(documentAt({ x: 1, y: 1 })).toBe("/lib/Other.md");
    markDropDocument("/lib/Own.md", { x: 1, y: 1 });
    expect(marked()).toEqual(["/lib/Other.md"]);
    over("own");
    markDropDocument("/lib/Own.md", { x: 1, y: 1 });
    expect(marked()).toEqual([]);
    over("photo");
    markDropDocument("/lib/Own.md", { x: 1, y: 1 });
    expect(marked()).toEqual([]);
    over("other");
    markDropDocument("/lib/Own.md", { x: 1, y: 1 });
    markDropDocument("/lib/Own.md", null);
    expect(marked()).toEqual([]);
  });

  it("marks the planner day a dragged task is over, one at a time, and clears it when the drag ends", () => {
    document.body.innerHTML = `<div data-planner-day="Monday"><span id="mon">x</span></div><div data-planner-day="Tuesday"><span id="tue">y</span></div>`;
    const marked = () => [...document.querySelectorAll(`.${DROP_DAY_CLASS}`)].map((day) => (day as HTMLElement).dataset.plannerDay);
    document.elementFromPoint = () => document.getElementById("mon");
    markDropDay({ x: 1, y: 1 });
    expect(marked()).toEqual(["Monday"]);
    document.elementFromPoint = () => document.getElementById("tue");
    markDropDay({ x: 1, y: 1 });
    expect(marked()).toEqual(["Tuesday"]);
    markDropDay(null);
    expect(marked()).toEqual([]);
  });
});
