// @vitest-environment node
import { describe, expect, it } from "vitest";
import { dropIntoSection, dropItem, keepKindSlots, type PanelItem } from "../../../src/model/sidebar";

const item = (id: string, groupId?: string): PanelItem => (groupId ? { id, groupId } : { id });
const ids = (items: readonly PanelItem[] | null) => items?.map((entry) => entry.id) ?? null;
const groupsOf = (items: readonly PanelItem[] | null) => Object.fromEntries((items ?? []).map((entry) => [entry.id, entry.groupId ?? null]));

describe("dropping an item", () => {
  const items = [item("a"), item("g1", "g"), item("g2", "g"), item("b"), item("h1", "h"), item("h2", "h")];
  const shown = ids(items)!;

  it.each([
    ["a single item to the top", "b", 0, false, ["b", "a", "g1", "g2", "h1", "h2"]],
    ["a single item into the middle of a pair lands after the pair", "a", 2, false, ["g1", "g2", "a", "b", "h1", "h2"]],
    ["a grouped item away from its group moves the whole group", "g2", 0, false, ["g1", "g2", "a", "b", "h1", "h2"]],
    ["a grouped item inside its group moves alone", "g2", 1, false, ["a", "g2", "g1", "b", "h1", "h2"]],
    ["onto its own place changes nothing", "b", 3, false, null],
  ])("%s", (_, dragged, index, cmd, order) => {
    expect(ids(dropItem(items, shown, dragged, index, cmd))).toEqual(order);
  });

  it("keeps both items of a document that lists one id twice", () => {
    const twins = [item("a"), item("a"), item("b")];
    expect(dropItem(twins, ids(twins)!, "a", 3, false)).toBeNull();
  });

  it("with Command held, between two members of another group, joins it and dissolves the group it left", () => {
    const result = dropItem(items, shown, "g1", 5, true);
    expect(ids(result)).toEqual(["a", "g2", "b", "h1", "g1", "h2"]);
    expect(groupsOf(result)).toEqual({ a: null, g2: null, b: null, h1: "h", g1: "h", h2: "h" });
  });

  it("with Command held, next to no group, leaves its group", () => {
    const three = [item("a"), item("g1", "g"), item("g2", "g"), item("g3", "g"), item("b"), item("c")];
    const result = dropItem(three, ids(three)!, "g1", 6, true);
    expect(ids(result)).toEqual(["a", "g2", "g3", "b", "c", "g1"]);
    expect(groupsOf(result)).toMatchObject({ g1: null, g2: "g", g3: "g" });
  });

  it("drops into a list shown newest first by the shown order, reversed for storing", () => {
    const tasks = [item("t1"), item("t2"), item("t3")];
    const display = ["t3", "t2", "t1"];
    // Dragging t1 to the top of the display makes it the newest.
    expect(ids(dropItem(tasks, display, "t1", 0, false, true))).toEqual(["t2", "t3", "t1"]);
  });

  it("ignores an item that is not shown", () => {
    expect(dropItem(items, ["a", "b"], "g1", 0, false)).toBeNull();
  });
});

describe("dropping an item into another section", () => {
  const at = (id: string, sectionId?: string, groupId?: string): PanelItem => ({ id, ...(sectionId ? { sectionId } : {}), ...(groupId ? { groupId } : {}) });
  const shape = (list: readonly PanelItem[] | null) => (list ?? []).map((entry) => [entry.id, entry.sectionId ?? "-", entry.groupId ?? "-"].join(":"));
  const items = [at("a"), at("g1", undefined, "g"), at("g2", undefined, "g"), at("x1", "s"), at("h1", "s", "h"), at("h2", "s", "h")];

  it.each([
    ["a single item lands before its new neighbour", "a", ["x1", "h1", "h2"], 1, false, false, ["g1:-:g", "g2:-:g", "x1:s:-", "a:s:-", "h1:s:h", "h2:s:h"]],
    ["a single item dropped into a pair lands past it", "a", ["x1", "h1", "h2"], 2, false, false, ["g1:-:g", "g2:-:g", "x1:s:-", "h1:s:h", "h2:s:h", "a:s:-"]],
    ["a grouped item takes its whole group along", "g2", ["x1", "h1", "h2"], 0, false, false, ["a:-:-", "g1:s:g", "g2:s:g", "x1:s:-", "h1:s:h", "h2:s:h"]],
    ["with Command, a grouped item goes alone and joins the pair it lands in", "g1", ["x1", "h1", "h2"], 2, true, false, ["a:-:-", "g2:-:-", "x1:s:-", "h1:s:h", "g1:s:h", "h2:s:h"]],
    ["into an empty section, after the section's last item", "a", [], 0, false, false, ["g1:-:g", "g2:-:g", "x1:s:-", "h1:s:h", "h2:s:h", "a:s:-"]],
    ["shown newest first, after the item shown below the drop", "a", ["h2", "h1", "x1"], 2, false, true, ["g1:-:g", "g2:-:g", "x1:s:-", "a:s:-", "h1:s:h", "h2:s:h"]],
  ])("%s", (_what, dragged, targetShown, index, cmd, reversed, expected) => {
    expect(shape(dropIntoSection(items, targetShown, dragged, index, "s", cmd, reversed))).toEqual(expected);
  });

  it("takes an item out of its section when dropped among items without one", () => {
    expect(shape(dropIntoSection(items, ["a", "g1", "g2"], "x1", 1, null, false))).toEqual(["a:-:-", "x1:-:-", "g1:-:g", "g2:-:g", "h1:s:h", "h2:s:h"]);
  });
});

describe("a reorder in a list shown sorted by kind", () => {
  it("moves items only among the places their kind holds, the other kinds staying where they were", () => {
    const stored = [{ id: "w1", k: "web" }, { id: "f1", k: "file" }, { id: "w2", k: "web" }, { id: "f2", k: "file" }, { id: "w3", k: "web" }];
    // Shown files first: f1 f2 w1 w2 w3; w3 dragged to the top of the websites.
    const afterDrop = [{ id: "f1", k: "file" }, { id: "f2", k: "file" }, { id: "w3", k: "web" }, { id: "w1", k: "web" }, { id: "w2", k: "web" }];
    expect(keepKindSlots(stored, afterDrop, (item) => item.k).map((item) => item.id)).toEqual(["w3", "f1", "w1", "f2", "w2"]);
  });
});
