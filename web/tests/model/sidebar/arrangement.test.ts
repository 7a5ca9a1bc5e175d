import { describe, expect, it } from "vitest";
import { addedIntoGroup, arranged, arrangementOf, groupNameToast, isRearranged, rearrangedToast, type Arrangement } from "../../../src/model/sidebar";

const at = (...entries: (string | [string, string?, string?])[]): Arrangement =>
  entries.map((entry) => {
    const [id, groupId, sectionId] = typeof entry === "string" ? [entry] : entry;
    return { id, ...(sectionId ? { sectionId } : {}), ...(groupId ? { groupId } : {}) };
  });

describe("side-panel arrangements", () => {
  it.each([
    ["an item moved on its own", at("a", "b", "c"), at("b", "a", "c"), "Moved task"],
    ["an item moved past a group", at(["g1", "g"], ["g2", "g"], "a"), at("a", ["g1", "g"], ["g2", "g"]), "Moved task"],
    ["a whole group moved", at("a", "b", ["g1", "g"], ["g2", "g"]), at(["g1", "g"], ["g2", "g"], "a", "b"), "Moved group"],
    ["an item joined a group", at("a", ["g1", "g"], ["g2", "g"]), at(["g1", "g"], ["a", "g"], ["g2", "g"]), "Added 1 task to group"],
    ["an item left its group", at(["g1", "g"], ["g2", "g"], ["g3", "g"]), at(["g1", "g"], ["g2", "g"], "g3"), "Removed 1 task from group"],
    ["an item moved to another section", at(["a", undefined, "s1"], "b"), at(["a", undefined, "s2"], "b"), "Moved task"],
    ["two items made a group", at("a", "b", "c"), at(["a", "n"], ["c", "n"], "b"), "Grouped 2 tasks"],
    ["an item of another group made a new one", at(["a", "g"], ["b", "g"], ["c", "g"], "d"), at(["a", "g"], ["b", "g"], ["c", "n"], ["d", "n"]), "Grouped 2 tasks"],
    ["a group taken apart in place", at(["a", "g"], ["b", "g"], ["c", "g"], "d"), at("a", "b", "c", "d"), "Ungrouped 3 tasks"],
  ])("%s is named in the toast", (_case, before, after, toast) => {
    expect(isRearranged(before, after)).toBe(true);
    expect(rearrangedToast("tasks", before, after)).toBe(toast);
  });

  it.each([
    ["nothing moved", at("a", "b"), at("a", "b")],
    ["an item added", at("a"), at("a", "b")],
    ["an item replaced by another", at("a", "b"), at("a", "c")],
  ])("%s is no rearrangement", (_case, before, after) => {
    expect(isRearranged(before, after)).toBe(false);
  });

  it.each([
    ["an item written into a group", [{ id: "a" }], [{ id: "a", groupId: "g" }, { id: "b", groupId: "g" }], ["b"]],
    ["an item added outside every group", [{ id: "a" }], [{ id: "a" }, { id: "b" }], []],
    ["an item added while another went", [{ id: "a" }, { id: "c" }], [{ id: "a", groupId: "g" }, { id: "b", groupId: "g" }], []],
    ["nothing added", [{ id: "a" }, { id: "b" }], [{ id: "b" }, { id: "a" }], []],
  ])("%s: the items added into a group", (_case, before, after, added) => {
    expect(addedIntoGroup(before, after).map((item) => item.id)).toEqual(added);
  });

  it.each([
    ["a name given", [], [{ id: "g", name: "Venue" }], "Named group"],
    ["a name changed", [{ id: "g", name: "Venue" }], [{ id: "g", name: "Hall" }], "Renamed group"],
    ["a name taken off", [{ id: "g", name: "Venue" }], [], "Removed group name"],
    ["the same names", [{ id: "g", name: "Venue" }], [{ id: "g", name: "Venue" }], null],
  ])("%s is named in the toast", (_case, before, after, toast) => {
    expect(groupNameToast(before, after)).toBe(toast);
  });

  it("puts items back in an arrangement with its sections and groups, keeping their contents, and refuses other items", () => {
    const items = [
      { id: "a", title: "A", groupId: "g" },
      { id: "b", title: "B", sectionId: "s" },
    ];
    expect(arranged(items, at(["b", "g"], ["a", undefined, "s"]))).toEqual([
      { id: "b", title: "B", groupId: "g" },
      { id: "a", title: "A", sectionId: "s" },
    ]);
    expect(arrangementOf(items)).toEqual(at(["a", "g"], ["b", undefined, "s"]));
    expect(arranged(items, at("a"))).toBeNull();
    expect(arranged(items, at("a", "c"))).toBeNull();
  });
});
