import { afterEach, describe, expect, it } from "vitest";
import { DROP_DOCUMENT_CLASS, documentAt, markDropDocument } from "../../src/app/panelItemMoves";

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
});
