import { describe, expect, it } from "vitest";
import { currentTab, sidebarTabs, steppedTab, type TabInput } from "../../../src/model/sidebarLists";

const projects = [
  { id: "p-a", name: "Alpha" },
  { id: "p-b", name: "Beta" },
  { id: "p-c", name: "Gamma" },
];
// Each recent document lies in the Project its folder names.
const covering = (path: string) => (path.startsWith("/b/") ? ["p-b"] : path.startsWith("/c/") ? ["p-c"] : []);

function tabs(input: Partial<TabInput>) {
  return sidebarTabs({ projects, selected: [], combine: "or", recentOrder: false, recentFiles: [], covering, limit: 0, freeDocuments: false, ...input });
}
const keys = (input: Partial<TabInput>) => tabs(input).map((tab) => `${tab.key}=${tab.label}`);

describe("the sidebar's tabs", () => {
  it.each([
    ["no Projects at all: All projects", { projects: [] }, ["__all__=All projects"]],
    ["nothing selected, no recent order: All projects", {}, ["__all__=All projects"]],
    ["one tab per selected Project, in the Projects' order", { selected: ["p-c", "p-a"] }, ["p-a=Alpha", "p-c=Gamma"]],
    ["several combined with and: one tab of their names", { selected: ["p-c", "p-a"], combine: "and" as const }, ["__and__=Alpha + Gamma"]],
    ["a selection naming a Project that is gone: only those that exist", { selected: ["gone", "p-b"] }, ["p-b=Beta"]],
    [
      "recent order with nothing selected: every Project, those of Recent first",
      { recentOrder: true, recentFiles: ["/c/x.md", "/free.md", "/b/y.md", "/c/z.md"] },
      ["p-c=Gamma", "p-b=Beta", "p-a=Alpha"],
    ],
    ["recent order keeps to the selection", { recentOrder: true, selected: ["p-a", "p-b"], recentFiles: ["/c/x.md", "/b/y.md"] }, ["p-b=Beta", "p-a=Alpha"]],
    ["a limit keeps the first tabs", { selected: ["p-a", "p-b", "p-c"], limit: 2 }, ["p-a=Alpha", "p-b=Beta"]],
    ["free documents add No project", { selected: ["p-a"], freeDocuments: true }, ["p-a=Alpha", "__no_project__=No project"]],
  ])("%s", (_what, input, expected) => {
    expect(keys(input)).toEqual(expected);
  });

  it("takes the saved tab when it is among them, else the first; steps wrap", () => {
    const shown = tabs({ selected: ["p-a", "p-b", "p-c"] });
    expect(currentTab(shown, "p-b").key).toBe("p-b");
    expect(currentTab(shown, "gone").key).toBe("p-a");
    expect(steppedTab(shown, "p-c", 1).key).toBe("p-a");
    expect(steppedTab(shown, "p-a", -1).key).toBe("p-c");
    expect(steppedTab(shown, "gone", 1).key).toBe("p-b");
  });
});
