// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { DocumentMetadata, TaskSection } from "../../../src/model/documents";
import { addSection, deleteSection } from "../../../src/views/sidePanel/itemChanges";

const context = { now: new Date(Date.UTC(2026, 2, 4)), newId: (prefix: string) => `${prefix}-new` };
const meta = (patch: Partial<DocumentMetadata> = {}) => ({ notes: [], tasks: [], resources: [], filePath: "/lib/a.md", ...patch }) as DocumentMetadata;
const sections = (n: number): TaskSection[] => Array.from({ length: n }, (_, i) => ({ id: `section-${i}`, name: `S${i}` }));

describe("side-panel sections", () => {
  it.each<[string, "tasks" | "notes", number, boolean, string | undefined]>([
    ["the first task section with multicolour on", "tasks", 0, true, "red"],
    ["the third task section with multicolour on", "tasks", 2, true, "yellow"],
    ["the eighth task section, past the palette's seven slots", "tasks", 7, true, "red"],
    ["a task section with multicolour off", "tasks", 2, false, undefined],
    ["a note section (notes have no section colours)", "notes", 2, true, undefined],
  ])("colours %s by its position", (_name, area, before, multicolor, color) => {
    const key = area === "tasks" ? "taskSections" : "noteSections";
    const patch = addSection(meta({ [key]: sections(before) }), area, "  Next  ", context, multicolor)!;
    const added = (patch[key] as TaskSection[]).at(-1)!;
    expect(added).toEqual({ id: area === "tasks" ? "section-new" : "nsec-new", name: "Next", ...(color ? { color } : {}) });
    expect(patch[key]).toHaveLength(before + 1);
  });

  it("keeps a deleted section's items, without a section", () => {
    const tasks = [{ id: "t1", content: "a", completed: false, createdAt: context.now, sectionId: "section-0" }];
    const patch = deleteSection(meta({ taskSections: sections(2), tasks }), "tasks", "section-0")!;
    expect(patch.taskSections).toEqual([{ id: "section-1", name: "S1" }]);
    expect(patch.tasks).toEqual([{ id: "t1", content: "a", completed: false, createdAt: context.now }]);
  });
});
