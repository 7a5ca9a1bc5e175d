import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePanelViewGroups, type PanelViewGroupsInput } from "../../src/app/panelViewGroups";
import { emptyMetadata } from "../../src/model/documents/metadata";
import type { DocumentMetadata } from "../../src/model/documents";
import type { DocumentSet } from "../../src/stores/activation";
import { SIDE_PANEL_DEFAULTS } from "../../src/views/sidePanel";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const PATHS = ["/lib/Work/a.md", "/lib/Work/b.md", "/lib/Work/c.md"];
const withTasks = (path: string, names: string[]): DocumentMetadata => ({
  ...emptyMetadata(),
  tasks: names.map((name) => ({ id: `${path}-${name}`, content: name, completed: false, createdAt: new Date(0) })),
});

describe("the right panel in a Folder view", () => {
  let host: HTMLDivElement;
  let root: Root;
  let loadBatch: ReturnType<typeof vi.fn>;
  let onItemsChange: ReturnType<typeof vi.fn<PanelViewGroupsInput["onItemsChange"]>>;

  beforeEach(() => {
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    loadBatch = vi.fn(async () => ({ loaded: [], failed: [] }));
    onItemsChange = vi.fn();
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  function Panel(input: PanelViewGroupsInput) {
    const { header, otherFiles } = usePanelViewGroups(input);
    return (
      <div>
        {header}
        <div className="before">{otherFiles?.("tasks", "before")}</div>
        <div className="after">{otherFiles?.("tasks", "after")}</div>
      </div>
    );
  }

  async function render(rightPanelView: string, fileDataMap: Record<string, DocumentMetadata>) {
    const input: PanelViewGroupsInput = {
      settings: {
        rightPanelView,
        fileGroups: [{ id: "g-work", name: "Work", filePaths: PATHS, createdAt: "2026-01-01T00:00:00.000Z", folderPath: "/lib/Work", projectId: null }],
        projects: [],
        fileTree: [],
      },
      panel: SIDE_PANEL_DEFAULTS,
      documents: { loadDocumentDataBatch: loadBatch, requestDocumentActivation: vi.fn() } as unknown as DocumentSet,
      activeFile: PATHS[1]!,
      fileDataMap,
      updateSettings: vi.fn(),
      onItemsChange,
      onOpenResource: vi.fn(),
      onShowResource: vi.fn(),
    };
    await act(async () => root.render(<Panel {...input} />));
  }

  it("shows nothing extra in the File view", async () => {
    await render("file", {});
    expect(host.querySelector(".panel-view-switcher")).toBeNull();
    expect(loadBatch).not.toHaveBeenCalled();
  });

  it("loads the Folder's other files and lists their tasks around the open file's", async () => {
    await render("folder", { [PATHS[0]!]: withTasks(PATHS[0]!, ["first"]), [PATHS[2]!]: withTasks(PATHS[2]!, ["last"]) });
    expect(loadBatch).toHaveBeenCalledWith([PATHS[1]]);
    expect(host.querySelector(".panel-view-switcher")!.textContent).toContain("Folder view · 3 files");
    // The groups module loads on first use.
    await vi.waitFor(() => expect(host.querySelector(".before .panel-group")).not.toBeNull(), { timeout: 30_000 });
    expect(host.querySelector(".before")!.textContent).toContain("first");
    expect(host.querySelector(".after")!.textContent).toContain("last");

    act(() => host.querySelector<HTMLInputElement>(".after input[type=checkbox]")!.click());
    const [path, change] = onItemsChange.mock.calls[0]!;
    expect(path).toBe(PATHS[2]);
    expect(change(withTasks(PATHS[2]!, ["last"]))?.tasks?.[0]?.completed).toBe(true);
  }, 60_000);
});
