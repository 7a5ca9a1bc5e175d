// @vitest-environment node
import { describe, expect, it } from "vitest";
import { dropItem, type PanelItem } from "../../../src/model/sidebar";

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
