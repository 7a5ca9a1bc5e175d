// @vitest-environment node
import { describe, expect, it } from "vitest";
import { ALL_PROJECTS_TAB, followingTab, NO_PROJECT_TAB, type SidebarTab } from "../../../src/model/sidebarLists";

const tab = (key: string, projectIds: string[]): SidebarTab => ({ key, label: key, projectIds });
const tabs = [tab("p1", ["p1"]), tab("p2", ["p2"]), tab(NO_PROJECT_TAB, [])];

describe("the sidebar tab that shows a followed document", () => {
  it.each([
    ["the current tab holds one of its Projects", tabs, "p2", ["p2", "p3"], null],
    ["the first tab holding it", tabs, "p1", ["p3", "p2"], "p2"],
    ["no tab holds it: the current stays", tabs, "p1", ["p3"], null],
    ["a document in no Project never moves to No project", tabs, "p1", [], null],
    ["All projects shows everything", [tab(ALL_PROJECTS_TAB, [])], ALL_PROJECTS_TAB, ["p1"], null],
    ["an unknown current key counts as the first tab", tabs, "gone", ["p1"], null],
  ])("%s", (_case, list, current, projects, expected) => {
    expect(followingTab(list, current, projects)).toBe(expected);
  });
});
