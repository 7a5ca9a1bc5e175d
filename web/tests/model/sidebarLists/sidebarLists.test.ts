// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  adoptLegacyFavorites, clickSelection, dropIndex, foldRecent, holdOrder, insertDropped, layoutSections, passesDragThreshold, pushRecent, recentListed, remapByScope, remapList, rowSide, sectionOrder, toggleFavorite,
} from "../../../src/model/sidebarLists";

const paths = (n: number) => Array.from({ length: n }, (_, i) => `/l/${i}.md`);

describe("Recent", () => {
  it("moves the current document to the front and keeps the newest 30", () => {
    const recent = paths(30);
    const pushed = pushRecent(recent, "/l/new.md");
    expect(pushed).toHaveLength(30);
    expect(pushed[0]).toBe("/l/new.md");
    expect(pushed.at(-1)).toBe("/l/28.md");
    expect(pushRecent(["/a", "/b", "/c"], "/c")).toEqual(["/c", "/a", "/b"]);
  });

  it("lists at most 10 without the hidden documents", () => {
    expect(recentListed(paths(15))).toEqual(paths(10));
    expect(recentListed(["/a", "/b", "/c", "/d"], { favorites: new Set(["/a"]), pinned: new Set(["/b"]), inbox: (p) => p === "/d" })).toEqual(["/c"]);
  });

  it.each([
    [3, false, 3, null],
    [5, false, 5, null],
    [7, false, 5, "Show 2 more"],
    [10, false, 5, "Show 5 more"],
    [7, true, 7, "Show less"],
  ])("%i listed, expanded %s: %i shown, button %s", (count, expanded, shown, toggle) => {
    const fold = foldRecent(paths(count), expanded);
    expect(fold.shown).toHaveLength(shown);
    expect(fold.toggle).toBe(toggle);
  });

  it("keeps shown rows in place while held and puts newcomers in front", () => {
    expect(holdOrder(["/a", "/b", "/c"], ["/c", "/a", "/new", "/b"])).toEqual(["/new", "/a", "/b", "/c"]);
    expect(holdOrder(["/a", "/gone"], ["/a"])).toEqual(["/a"]);
  });
});

describe("click selection", () => {
  const visible = ["/a", "/b", "/c", "/d"];
  const none = { selected: new Set<string>(), anchor: null };
  const plain = { toggle: false, range: false };

  it("selects and opens on a plain click", () => {
    expect(clickSelection(visible, "/b", { selected: new Set(["/a"]), anchor: "/a" }, plain)).toEqual({ selected: new Set(["/b"]), anchor: "/b", open: true });
  });

  it("toggles with Command or Control and moves the anchor, opening nothing", () => {
    const current = { selected: new Set(["/a", "/b"]), anchor: "/a" };
    expect(clickSelection(visible, "/b", current, { toggle: true, range: false })).toEqual({ selected: new Set(["/a"]), anchor: "/b", open: false });
    expect(clickSelection(visible, "/c", current, { toggle: true, range: false })).toEqual({ selected: new Set(["/a", "/b", "/c"]), anchor: "/c", open: false });
  });

  it("selects a range with Shift from the anchor in either direction, the anchor staying", () => {
    expect(clickSelection(visible, "/d", { selected: new Set(["/b"]), anchor: "/b" }, { toggle: false, range: true })).toEqual({
      selected: new Set(["/b", "/c", "/d"]), anchor: "/b", open: false,
    });
    expect(clickSelection(visible, "/a", { selected: new Set(["/c"]), anchor: "/c" }, { toggle: false, range: true }).selected).toEqual(new Set(["/a", "/b", "/c"]));
  });

  it("treats Shift without an anchor, or with one no longer listed, as a plain click", () => {
    expect(clickSelection(visible, "/c", none, { toggle: false, range: true })).toEqual({ selected: new Set(["/c"]), anchor: "/c", open: true });
    expect(clickSelection(visible, "/c", { selected: new Set(), anchor: "/gone" }, { toggle: false, range: true }).open).toBe(true);
  });
});

describe("dropping into an ordered list", () => {
  it.each([
    [["/a", "/b", "/c", "/d"], ["/c", "/d"], 0, ["/c", "/d", "/a", "/b"]],
    [["/a", "/b", "/c"], ["/a"], 2, ["/b", "/a", "/c"]],
    [["/a", "/b"], ["/x", "/x"], 99, ["/a", "/b", "/x"]],
    [["/a", "/b"], ["/x"], "end", ["/a", "/b", "/x"]],
    [["/a", "/b"], ["/x"], -3, ["/x", "/a", "/b"]],
  ])("%j + %j at %j", (list, dropped, index, expected) => {
    expect(insertDropped(list, dropped, index)).toEqual(expected);
  });

  it("places the drop line before the first row whose middle lies below the pointer", () => {
    expect(dropIndex([10, 30, 50], 5)).toBe(0);
    expect(dropIndex([10, 30, 50], 31)).toBe(2);
    expect(dropIndex([10, 30, 50], 60)).toBe(3);
  });

  it("marks a row before or after by its middle", () => {
    const row = { top: 100, height: 26 };
    expect([99, 112.9, 113, 140].map((y) => rowSide(row, y))).toEqual(["before", "before", "after", "after"]);
  });
});

describe("the drag threshold", () => {
  it.each([
    [{ x: 5, y: 0 }, false],
    [{ x: 6, y: 0 }, false],
    [{ x: 7, y: 0 }, true],
    [{ x: 4, y: 5 }, true],
  ])("a move to %j starts a drag: %s", (to, drags) => {
    expect(passesDragThreshold({ x: 0, y: 0 }, to)).toBe(drags);
  });
});

describe("marks and moved paths", () => {
  it("toggles a favourite in the All projects scope and keeps the other scopes", () => {
    const once = toggleFavorite({ p1: ["/x"] }, "/a");
    expect(once).toEqual({ p1: ["/x"], __all__: ["/a"] });
    expect(toggleFavorite(once, "/a")).toEqual({ p1: ["/x"], __all__: [] });
  });

  it("remaps paths at or under the moved one, never a sibling sharing its prefix, and keeps a path once", () => {
    expect(remapList(["/a/b", "/a/b/c.md", "/a/bb.md", "/n/b"], "/a/b", "/n/b")).toEqual(["/n/b", "/n/b/c.md", "/a/bb.md"]);
    expect(remapByScope({ __all__: ["/a/x.md"] }, "/a/x.md", "/b/x.md")).toEqual({ __all__: ["/b/x.md"] });
  });
});

describe("section placement", () => {
  const on = (atTop = false) => ({ enabled: true, atTop });
  it("keeps the saved order once each, then the missing sections in the default order", () => {
    expect(sectionOrder(["recent", "bogus", "recent", "pinned"])).toEqual(["recent", "pinned", "favorites", "next"]);
    expect(sectionOrder(null)).toEqual(["pinned", "favorites", "recent", "next"]);
  });

  it.each([
    ["Pinned first at the top goes to the very top", ["pinned", "favorites", "recent", "next"], { pinned: on(true), favorites: on(true), recent: on(), next: on() },
      { veryTop: ["pinned"], top: ["favorites"], bottom: ["recent", "next"], veryBottom: [] }],
    ["Pinned last at the bottom goes to the very bottom", ["favorites", "recent", "next", "pinned"], { pinned: on(), favorites: on(true), recent: on(), next: on() },
      { veryTop: [], top: ["favorites"], bottom: ["recent", "next"], veryBottom: ["pinned"] }],
    ["Pinned elsewhere keeps its place; disabled sections go", ["recent", "pinned", "favorites", "next"], { pinned: on(true), favorites: { enabled: false }, recent: on(true), next: on() },
      { veryTop: [], top: ["recent", "pinned"], bottom: ["next"], veryBottom: [] }],
  ] as const)("%s", (_name, order, flags, expected) => {
    const layout = layoutSections(order, flags);
    expect({ veryTop: layout.veryTop, top: layout.top, bottom: layout.bottom, veryBottom: layout.veryBottom }).toEqual(expected);
  });
});

describe("legacy favourites joining the scoped lists", () => {
  const covering = (path: string) => (path.startsWith("/w/") ? ["p-w"] : []);
  it.each([
    ["nothing scoped yet", ["/w/a", "/b", "/w/a"], undefined, { __all__: ["/w/a", "/b"], "p-w": ["/w/a"] }],
    ["scoped lists kept first and joined", ["/b", "/c"], { __all__: ["/c"], other: ["/x"] }, { __all__: ["/c", "/b"], other: ["/x"] }],
    ["nothing the All projects list lacks", ["/c"], { __all__: ["/c", "/d"] }, null],
    ["an empty legacy list", [], undefined, null],
  ])("%s", (_, legacy, byScope, expected) => {
    expect(adoptLegacyFavorites(legacy, byScope, covering)).toEqual(expected);
  });
});
