// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { defaultOverviewName, NO_PROJECT_FOLDER, openProjectOverview, OVERVIEW_FAILED } from "../../src/app/projectOverview";
import { createStateCell } from "../../src/stores/activation";

/** A frame whose disk holds `existing`; activation and creation answer as told. */
function frameWith(projects: object[], existing: string[], answer = "activated") {
  const settings = createStateCell<Record<string, unknown>>({ homeFolder: "/lib", projects, fileTree: [{ name: "Code", path: "/lib/Code", type: "folder", children: [] }] });
  const toasts: string[] = [];
  const frame = {
    settings,
    updateSettings: (patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch })),
    showErrorToast: (text: string) => toasts.push(text),
    client: { pathExists: vi.fn(async (path: string) => existing.includes(path)) },
    documents: {
      requestDocumentActivation: vi.fn(async () => ({ status: answer })),
      createAndActivateDocument: vi.fn(async () => ({ status: answer })),
    },
  };
  return { frame, toasts, settings };
}

describe("a Project's Overview", () => {
  it.each([
    ["Road map", "Road map.md"],
    ["  a/b\\c:d ", "a-b-c-d.md"],
    ["..hidden", "hidden.md"],
    ["...", "Overview.md"],
  ])("the default name of %j is %j", (name, file) => {
    expect(defaultOverviewName(name)).toBe(file);
  });

  it("opens the named Overview when it exists", async () => {
    const { frame } = frameWith([{ id: "p", name: "Code", folderPath: "/lib/Code", overviewFile: "Start.md" }], ["/lib/Code/Start.md"]);
    await openProjectOverview(frame as never, "p");
    expect(frame.documents.requestDocumentActivation).toHaveBeenCalledWith(expect.objectContaining({ path: "/lib/Code/Start.md" }));
    expect(frame.documents.createAndActivateDocument).not.toHaveBeenCalled();
  });

  it("adopts a file of the default name, and names it the Overview", async () => {
    const { frame, settings } = frameWith([{ id: "p", name: "Code", folderPath: "/lib/Code" }], ["/lib/Code/Code.md"]);
    await openProjectOverview(frame as never, "p");
    expect(frame.documents.createAndActivateDocument).not.toHaveBeenCalled();
    expect((settings.get().projects as { overviewFile?: string }[])[0]!.overviewFile).toBe("Code.md");
  });

  it("makes the Overview when there is none, and shows it in the tree", async () => {
    const { frame, settings } = frameWith([{ id: "p", name: "Code", folderPath: "/lib/Code", overviewFile: "Gone.md" }], []);
    await openProjectOverview(frame as never, "p");
    expect(frame.documents.createAndActivateDocument).toHaveBeenCalledWith(expect.objectContaining({ path: "/lib/Code/Code.md" }), "", expect.anything());
    expect((settings.get().projects as { overviewFile?: string }[])[0]!.overviewFile).toBe("Code.md");
    expect(JSON.stringify(settings.get().fileTree)).toContain("/lib/Code/Code.md");
  });

  it("refuses a Project without a folder, and says so when opening fails", async () => {
    const bare = frameWith([{ id: "p", name: "Code" }], []);
    await openProjectOverview(bare.frame as never, "p");
    expect(bare.toasts).toEqual([NO_PROJECT_FOLDER]);
    const failing = frameWith([{ id: "p", name: "Code", folderPath: "/lib/Code" }], [], "failed");
    await openProjectOverview(failing.frame as never, "p");
    expect(failing.toasts).toEqual([OVERVIEW_FAILED]);
    expect((failing.settings.get().projects as { overviewFile?: string }[])[0]!.overviewFile).toBeUndefined();
  });
});
