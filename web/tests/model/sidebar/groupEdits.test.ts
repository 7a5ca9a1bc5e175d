// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formOneGroup, groupItems, namedGroups, removeFromGroup, ungroupItems, type PanelItem } from "../../../src/model/sidebar";

const item = (id: string, groupId?: string, extra: Partial<PanelItem> = {}): PanelItem => ({ id, ...(groupId ? { groupId } : {}), ...extra });
const shape = (items: readonly PanelItem[]) => items.map((i) => `${i.id}${i.groupId ? `:${i.groupId}` : ""}`);

describe("group edits", () => {
  it("gathers the grouped items where the first one stood and dissolves an old group left with one member", () => {
    const items = [item("a"), item("b", "old"), item("c"), item("d", "old"), item("e")];
    expect(shape(groupItems(items, ["d", "b", "e"], () => "new"))).toEqual(["a", "b:new", "d:new", "e:new", "c"]);
    expect(shape(groupItems([item("a", "old"), item("b", "old"), item("c")], ["b", "c"], () => "new"))).toEqual(["a", "b:new", "c:new"]);
  });

  it("makes no group of fewer than two live items", () => {
    const items = [item("a"), item("b", undefined, { deleted: true })];
    expect(groupItems(items, ["a", "b"], () => "new")).toEqual(items);
  });

  it("dissolves every group holding a listed item", () => {
    const items = [item("a", "g"), item("b", "g"), item("c", "h"), item("d", "h"), item("e", "k"), item("f", "k")];
    expect(shape(ungroupItems(items, ["a", "d"]))).toEqual(["a", "b", "c", "d", "e:k", "f:k"]);
  });

  it("takes one item out of a group and places it after the group's last member", () => {
    const items = [item("a", "g"), item("b", "g"), item("c", "g"), item("d")];
    expect(shape(removeFromGroup(items, "a"))).toEqual(["b:g", "c:g", "a", "d"]);
    // Two members: the other one is left alone and loses the group too.
    expect(shape(removeFromGroup([item("a", "g"), item("b", "g")], "b"))).toEqual(["a", "b"]);
  });

  it.each([
    [["a", "b"], true],
    [["a"], false],
    [["a", "c"], false],
    [["c", "d"], false],
  ])("tells whether %j already make up one group", (ids, expected) => {
    expect(formOneGroup([item("a", "g"), item("b", "g"), item("c"), item("d")], ids)).toBe(expected);
  });

  it("names, renames and unnames a group in place", () => {
    const named = namedGroups([{ id: "x", name: "X" }], "g", "  Trip  ");
    expect(named).toEqual([{ id: "x", name: "X" }, { id: "g", name: "Trip" }]);
    expect(namedGroups(named, "x", "Y")).toEqual([{ id: "x", name: "Y" }, { id: "g", name: "Trip" }]);
    expect(namedGroups(named, "g", " ")).toEqual([{ id: "x", name: "X" }]);
  });
});
