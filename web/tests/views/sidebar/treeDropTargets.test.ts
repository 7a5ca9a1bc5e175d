import { afterEach, describe, expect, it } from "vitest";
import { setBox } from "../../ui/dom";
import { targetsUnder } from "../../../src/views/sidebar/useTreeDrag";

afterEach(() => document.body.replaceChildren());

describe("the drop targets under a dragged document in the Folders list", () => {
  function folders() {
    document.body.innerHTML = `
      <section data-folder-headers="">
        <div data-group-id="g-home">
          <div data-group-drop-id="g-home"><span id="header">Home</span></div>
          <ul data-folder-order="g-home">
            <li data-folder-row="/h/x.md" id="x">x</li>
            <li data-folder-row="/h/y.md" id="y">y</li>
          </ul>
        </div>
      </section>`;
    setBox(document.getElementById("x")!, { left: 0, top: 100, width: 200, height: 20 });
    setBox(document.getElementById("y")!, { left: 0, top: 120, width: 200, height: 20 });
  }
  const shown = ["/h/x.md", "/h/y.md"];

  it("over a Folder's rows: its order and the Folder itself, both at the place among the rows", () => {
    folders();
    const targets = targetsUnder(document.getElementById("y"), 10, 125);
    expect(targets.filter((target) => target.kind !== "folderHeaders")).toEqual([
      { kind: "folderOrder", folderId: "g-home", index: 1, shown },
      { kind: "collection", folderId: "g-home", index: 1, shown },
    ]);
  });

  it("over a Folder's header: the Folder, at its end", () => {
    folders();
    const targets = targetsUnder(document.getElementById("header"), 10, 90);
    expect(targets.filter((target) => target.kind !== "folderHeaders")).toEqual([{ kind: "collection", folderId: "g-home" }]);
  });
});

describe("the drop target under a dragged document over the planner", () => {
  it.each([
    ["a day of the first week", "Monday", "0", 0],
    ["a day of the second week", "Tuesday", "1", 1],
  ])("%s carries the day, its week and the pointer", (_what, day, marked, week) => {
    document.body.innerHTML = `<section data-planner-day="${day}" data-planner-week="${marked}"><span id="at">${day}</span></section>`;
    expect(targetsUnder(document.getElementById("at"), 30, 40)).toEqual([{ kind: "plannerDay", day, week, x: 30, y: 40 }]);
  });
});

describe("the drop target under a dragged document over Next", () => {
  function sidebar() {
    document.body.innerHTML = `
      <div class="sidebar-header"><button data-tab-id="today" id="today">☀</button><button data-tab-id="next" id="next-tab"><span id="glyph">↦</span></button></div>
      <section data-next-drop="">
        <ul><li data-next-path="/l/a.md" id="a">a</li><li data-next-path="/l/b.md" id="b">b</li></ul>
      </section>`;
    setBox(document.getElementById("a")!, { left: 0, top: 100, width: 200, height: 20 });
    setBox(document.getElementById("b")!, { left: 0, top: 120, width: 200, height: 20 });
  }

  it.each([
    ["the Next tab in the sidebar's header: the end", "next-tab", 5, 2],
    ["what the Next tab holds: still the end", "glyph", 5, 2],
    ["the second row of the list: before it", "b", 115, 1],
    ["below the last row: the end", "b", 139, 2],
  ])("%s", (_what, id, y, index) => {
    sidebar();
    expect(targetsUnder(document.getElementById(id), 10, y)).toEqual([{ kind: "next", index }]);
  });

  it("the Today tab is still Today, not Next", () => {
    sidebar();
    expect(targetsUnder(document.getElementById("today"), 10, 5)).toEqual([{ kind: "today" }]);
  });
});
