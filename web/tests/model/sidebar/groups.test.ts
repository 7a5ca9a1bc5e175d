// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  cleanGroups,
  dropMode,
  groupClasses,
  groupItemWith,
  groupOf,
  isGrouped,
  moveGroup,
  moveWithinOrder,
  newGroupId,
  settleGroupAfterMove,
  type PanelItem,
} from "../../../src/model/sidebar";

const ids = (items: readonly { id: string }[]) => items.map((item) => item.id);
const item = (id: string, groupId?: string, extra: Partial<PanelItem> = {}): PanelItem => ({ id, ...(groupId ? { groupId } : {}), ...extra });
const all = () => true;

describe("groups", () => {
  it("counts only groups of two or more live items", () => {
    const items = [item("a", "g"), item("b", "g"), item("c", "h"), item("d", "h", { deleted: true }), item("e", "k")];
    expect([...groupOf(items)]).toEqual([["a", "g"], ["b", "g"]]);
    expect(isGrouped(items, "c")).toBe(false);
  });

  it("cleans a group left with one live member, keeping its section", () => {
    const items = [item("a", "g", { sectionId: "s" }), item("b", "g", { deleted: true })];
    expect(cleanGroups(items)).toEqual([{ id: "a", sectionId: "s" }, items[1]]);
  });

  it("makes group ids from the time and five random base-36 characters", () => {
    expect(newGroupId(1_700_000_000_000, () => 0.5)).toBe(`grp-${(1_700_000_000_000).toString(36)}-iiiii`);
    expect(newGroupId()).toMatch(/^grp-[0-9a-z]+-[0-9a-z]{5}$/);
  });

  it.each([
    ["a missing target appends", [item("a")], "zz", ["a", "new"], undefined],
    ["an ungrouped target starts a group", [item("a", undefined, { sectionId: "s" }), item("b")], "a", ["a", "new", "b"], "fresh"],
    ["a grouped target adds after the last member", [item("a", "g"), item("b", "g"), item("c")], "a", ["a", "b", "new", "c"], "g"],
  ])("groupItemWith: %s", (_, items, target, order, group) => {
    const result = groupItemWith(items, target, item("new", undefined, { sectionId: "other" }), () => "fresh");
    expect(ids(result)).toEqual(order);
    const added = result.find((entry) => entry.id === "new")!;
    expect(added.groupId).toBe(group);
    if (group) expect(added.sectionId).toBe(items.find((entry) => entry.id === target)!.sectionId);
  });

  it.each([
    ["between two members of one group joins it", [item("a", "g"), item("x"), item("b", "g")], "x", "g"],
    ["next to one grouped neighbour takes its group", [item("a", "g"), item("b", "g"), item("x"), item("c")], "x", "g"],
    ["between two other groups takes the first", [item("a", "g"), item("a2", "g"), item("x"), item("b", "h"), item("b2", "h")], "x", "g"],
    ["away from groups leaves its group (which dissolves)", [item("x", "g"), item("c"), item("b", "g")], "x", undefined],
  ])("an item dropped %s", (_, items, id, expected) => {
    const result = settleGroupAfterMove(items, id, all);
    expect(result.find((entry) => entry.id === id)!.groupId).toBe(expected);
    if (!expected) expect(result.every((entry) => !entry.groupId)).toBe(true);
  });

  it("settles among shown items only", () => {
    const items = [item("a", "g"), item("hidden"), item("x"), item("b", "g")];
    expect(settleGroupAfterMove(items, "x", (id) => id !== "hidden")[2]!.groupId).toBe("g");
  });
});

describe("drop modes", () => {
  const items = [item("a"), item("g1", "g"), item("g2", "g"), item("b"), item("h1", "h"), item("h2", "h")];
  const shown = ids(items);

  it.each([
    ["Command held", "g1", 6, true, "cmd", 6],
    ["inside its own group", "g1", 3, false, "within", 3],
    ["a grouped item away from its group", "g1", 0, false, "group", 0],
    ["a grouped item into another group", "g2", 5, false, "group", 6],
    ["a single item into a group", "a", 2, false, "single", 3],
    ["a single item between groups", "b", 4, false, "single", 4],
  ])("%s", (_, dragged, index, cmd, mode, adjusted) => {
    expect(dropMode(items, dragged, shown, index, cmd)).toEqual({ mode, index: adjusted });
  });

  it("with Command held only the dragged item moves, and a lone member loses its group", () => {
    const moved = [items[1]!, items[0]!, items[2]!, items[3]!, items[4]!, items[5]!];
    const result = settleGroupAfterMove(moved, "g1", all);
    expect(result.find((entry) => entry.id === "g2")!.groupId).toBeUndefined();
  });
});

describe("moving a whole group", () => {
  const items = [item("a"), item("g1", "g", { sectionId: "s" }), item("g2", "g", { sectionId: "s" }), item("b"), item("h1", "h"), item("h2", "h"), item("c")];
  const shown = ids(items);

  it.each([
    ["to the top", 0, undefined, false, ["g1", "g2", "a", "b", "h1", "h2", "c"]],
    ["to the end", 7, undefined, false, ["a", "b", "h1", "h2", "c", "g1", "g2"]],
    ["into another group, which stays whole", 5, undefined, false, ["a", "b", "h1", "h2", "g1", "g2", "c"]],
  ])("%s", (_, index, section, reversed, order) => {
    expect(ids(moveGroup(items, "g", shown, index, section, reversed))).toEqual(order);
  });

  it("in a reversed display lands between the same two shown items", () => {
    const display = [...shown].reverse(); // c h2 h1 b g2 g1 a
    const result = moveGroup(items, "g", display, 1, undefined, true); // between c and h2
    expect(ids(result)).toEqual(["a", "b", "h1", "h2", "g1", "g2", "c"]);
    expect(ids(moveGroup(items, "g", display, 7, undefined, true))).toEqual(["g1", "g2", "a", "b", "h1", "h2", "c"]);
  });

  it("sets or clears the members' section", () => {
    expect(moveGroup(items, "g", shown, 0, "t").slice(0, 2).map((entry) => entry.sectionId)).toEqual(["t", "t"]);
    expect(moveGroup(items, "g", shown, 0, null).slice(0, 2).every((entry) => !("sectionId" in entry))).toBe(true);
  });

  it("falls back to the last item of the target section when nothing is shown", () => {
    const sectioned = [item("x", undefined, { sectionId: "t" }), item("g1", "g"), item("g2", "g"), item("y", undefined, { sectionId: "u" })];
    expect(ids(moveGroup(sectioned, "g", ["g1", "g2"], 0, "t"))).toEqual(["x", "g1", "g2", "y"]);
  });
});

describe("moving within an order", () => {
  const items = [item("a", "g"), item("b", "g"), item("c"), item("h1", "h"), item("h2", "h")];
  const order = ids(items);

  it.each([
    ["inside the group", "a", 2, false, ["b", "a", "c", "h1", "h2"]],
    ["onto its own place", "a", 0, false, null],
    ["not into the middle of another group", "c", 4, false, ["a", "b", "h1", "h2", "c"]],
    ["in a reversed display", "b", 0, true, ["h2", "h1", "c", "a", "b"]],
  ])("%s", (_, id, index, reversed, expected) => {
    expect(moveWithinOrder(items, order, id, index, reversed)).toEqual(expected);
  });
});

describe("group classes", () => {
  const shown = [item("a", "g"), item("b", "g"), item("c", "g"), item("d")];
  it.each([
    [0, ["panel-item--grouped", "panel-item--group-first"]],
    [1, ["panel-item--grouped"]],
    [2, ["panel-item--grouped", "panel-item--group-last"]],
    [3, []],
  ])("item %i carries %j", (index, classes) => {
    expect(groupClasses(shown, index, groupOf(shown))).toEqual(classes);
  });
});
