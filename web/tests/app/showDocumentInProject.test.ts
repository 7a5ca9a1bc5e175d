// @vitest-environment node
import { describe, expect, it } from "vitest";
import { showDocumentInProject } from "../../src/app/showCollection";
import { createStateCell } from "../../src/stores/activation";

function setup() {
  const settings = createStateCell<Record<string, unknown>>({
    projects: [
      { id: "p-a", name: "A", folderPath: "/l/A" },
      { id: "p-b", name: "B", folderPath: "/l/B", links: { filePaths: ["/l/loose.md"], folderPaths: [], groupIds: [] } },
    ],
    fileGroups: [{ id: "g-a", name: "Plans", projectId: "p-a", folderPath: "/l/A/Plans", filePaths: ["/l/A/Plans/x.md"] }],
    expandedGroups: ["other"],
    activeProjectIds: ["p-b"],
  });
  const opened: string[] = [];
  const frame = { settings, updateSettings: (patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch })), sidebar: { open: (path: string) => void opened.push(path) } };
  return { settings, opened, frame: frame as never };
}

describe("Show in Project", () => {
  it.each([
    ["the Project it lies in, its Folder opened", "/l/A/Plans/x.md", { activeProjectIds: ["p-a"], sidebarTabKey: "p-a", expandedGroups: ["other", "g-a"] }],
    ["the Project that links it when it lies in none", "/l/loose.md", { activeProjectIds: ["p-b"], sidebarTabKey: "p-b", expandedGroups: ["other"] }],
    ["all Projects for a document of none", "/elsewhere/y.md", { activeProjectIds: [], expandedGroups: ["other"] }],
  ])("selects %s and opens the document", (_, path, expected) => {
    const { settings, opened, frame } = setup();
    showDocumentInProject(frame, path);
    expect(settings.get()).toMatchObject({ showLeftSidebar: true, ...expected });
    expect(opened).toEqual([path]);
  });
});
