import { describe, expect, it } from "vitest";
import { activeTaskSections, appendedText } from "../../../src/app/planner/notepadTargets";
import { withTrayFolder } from "../../../src/app/planner/trayFiles";

describe("text sent from the notepad to the editor", () => {
  it.each([
    ["", "  milk ", "milk\n"],
    ["# Plan\n", "milk", "# Plan\n\nmilk\n"],
    ["# Plan\n\n\n", "milk", "# Plan\n\nmilk\n"],
    ["# Plan", "   ", "# Plan"],
  ])("%j with %j becomes %j", (content, text, expected) => {
    expect(appendedText(content, text)).toBe(expected);
  });

  it("asks for a task section only while the document uses sections", () => {
    const sections = [{ id: "s1", name: "Errands", color: "blue" }];
    expect(activeTaskSections({ sectionsEnabled: true, taskSections: sections } as never)).toEqual([{ id: "s1", name: "Errands" }]);
    expect(activeTaskSections({ sectionsEnabled: false, taskSections: sections } as never)).toBeNull();
    expect(activeTaskSections(undefined)).toBeNull();
  });
});

describe("the tray folder in the file tree", () => {
  const file = { name: "a.md", path: "/lib/a.md", type: "file" as const };
  it("is added under the library once, at the top level or inside a root node for the library", () => {
    const top = withTrayFolder([file], "/lib", "/lib/Inbox", "Inbox");
    expect(top.map((n) => n.path)).toEqual(["/lib/a.md", "/lib/Inbox"]);
    expect(withTrayFolder(top, "/lib", "/lib/Inbox", "Inbox")).toEqual(top);
    const rooted = withTrayFolder([{ name: "Velmar", path: "/lib", type: "folder", children: [] }], "/lib", "/lib/Backlog", "Backlog");
    expect(rooted[0]!.children!.map((n) => n.path)).toEqual(["/lib/Backlog"]);
  });
});
