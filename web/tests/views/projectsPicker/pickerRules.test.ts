import { describe, expect, it } from "vitest";
import { dropIndexAt, fewerTabs, isCurrentView, moreTabs, projectNameProblem, reorderedIds, viewDescription, viewNameProblem } from "../../../src/views/projectsPicker";

describe("the Projects picker's rules", () => {
  const projects = [{ id: "n", name: "Notes" }, { id: "w", name: "Work" }, { id: "h", name: "Home" }];

  it("refuses empty names and names taken in another case, but not a Project's own", () => {
    expect(projectNameProblem("  ", projects)).toBe("Enter a project name.");
    expect(projectNameProblem("notes", projects)).toBe("A project with that name already exists.");
    expect(projectNameProblem("NOTES", projects, "n")).toBeNull();
    expect(viewNameProblem("", [])).toBe("Enter a view name.");
    expect(viewNameProblem("mine", [{ id: "v", name: "Mine", projectIds: [], combine: "or" }])).toBe("A view with that name already exists.");
  });

  it("steps Max tabs between All and one", () => {
    expect(fewerTabs(0, 3)).toBe(2);
    expect(fewerTabs(2, 3)).toBe(1);
    expect(fewerTabs(1, 3)).toBeNull();
    expect(moreTabs(2, 3)).toBe(0);
    expect(moreTabs(1, 3)).toBe(2);
    expect(moreTabs(0, 3)).toBeNull();
  });

  it("describes saved views and knows the current one", () => {
    expect(viewDescription({ id: "v", name: "All", projectIds: [], combine: "or" })).toBe("All projects");
    expect(viewDescription({ id: "v", name: "One", projectIds: ["n"], combine: "or" })).toBe("1 project");
    expect(viewDescription({ id: "v", name: "Two", projectIds: ["n", "w"], combine: "and" })).toBe("2 projects · And");
    expect(isCurrentView({ id: "v", name: "Two", projectIds: ["w", "n"], combine: "and" }, ["n", "w"], "and")).toBe(true);
    expect(isCurrentView({ id: "v", name: "Two", projectIds: ["w", "n"], combine: "and" }, ["n", "w"], "or")).toBe(false);
  });
});

describe("reordering Projects by their grips", () => {
  it.each([
    ["above every middle", 5, 0],
    ["between the first and second rows", 25, 1],
    ["below every middle", 100, 3],
  ])("drops %s at the row whose middle lies below the pointer", (_, y, index) => {
    expect(dropIndexAt([10, 30, 50], y)).toBe(index);
  });

  it.each([
    ["to the top", "c", 0, ["c", "a", "b"]],
    ["to the end", "a", 3, ["b", "c", "a"]],
    ["before the next row, which changes nothing", "a", 1, ["a", "b", "c"]],
    ["before its own row", "b", 1, ["a", "b", "c"]],
    ["past the second row", "a", 2, ["b", "a", "c"]],
  ])("moves a row %s", (_, id, index, order) => {
    expect(reorderedIds(["a", "b", "c"], id as string, index as number)).toEqual(order);
  });
});
