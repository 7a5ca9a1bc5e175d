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
  let onOpenResource: ReturnType<typeof vi.fn<PanelViewGroupsInput["onOpenResource"]>>;
  let onLocateResource: ReturnType<typeof vi.fn<PanelViewGroupsInput["onLocateResource"]>>;

  beforeEach(() => {
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    loadBatch = vi.fn(async () => ({ loaded: [], failed: [] }));
    onItemsChange = vi.fn();
    onOpenResource = vi.fn();
    onLocateResource = vi.fn();
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  function Panel({ area, ...input }: PanelViewGroupsInput & { area: "tasks" | "resources" }) {
    const { header, otherFiles } = usePanelViewGroups(input);
    return (
      <div>
        {header}
        <div className="before">{otherFiles?.(area, "before")}</div>
        <div className="after">{otherFiles?.(area, "after")}</div>
      </div>
    );
  }

  let updateSettings: ReturnType<typeof vi.fn<PanelViewGroupsInput["updateSettings"]>>;

  async function render(
    rightPanelView: string,
    fileDataMap: Record<string, DocumentMetadata>,
    area: "tasks" | "resources" = "tasks",
    saved: Record<string, unknown> = {},
    extra: Partial<PanelViewGroupsInput> = {},
  ) {
    updateSettings = vi.fn();
    const input: PanelViewGroupsInput = {
      settings: {
        ...saved,
        rightPanelView,
        fileGroups: [{ id: "g-work", name: "Work", filePaths: PATHS, createdAt: "2026-01-01T00:00:00.000Z", folderPath: "/lib/Work", projectId: null }],
        projects: [],
        fileTree: [],
      },
      panel: SIDE_PANEL_DEFAULTS,
      documents: { loadDocumentDataBatch: loadBatch, requestDocumentActivation: vi.fn() } as unknown as DocumentSet,
      activeFile: PATHS[1]!,
      fileDataMap,
      updateSettings,
      onItemsChange,
      onOpenResource,
      onLocateResource,
      onShowResource: vi.fn(),
      ...extra,
    };
    await act(async () => root.render(<Panel {...input} area={area} />));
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

  it("a right click on the pill chooses the view's files: unchecking one hides it in the Folder's list and switches that list on", async () => {
    await render("folder", {}, "tasks", { rightPanelViewCustomOff: ["folder:g-work", "project:p"] });
    const pill = host.querySelector<HTMLButtonElement>(".panel-view-switcher__pill")!;
    act(() => pill.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));
    const menu = host.querySelector("[role=menu][aria-label='Files in this view']")!;
    const boxes = [...menu.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
    expect([...menu.querySelectorAll("label")].map((label) => label.textContent)).toEqual(["a", "b", "c"]);
    expect(boxes.map((box) => [box.checked, box.disabled])).toEqual([[true, false], [true, true], [true, false]]);
    act(() => boxes[0]!.click());
    expect(updateSettings).toHaveBeenLastCalledWith({ rightPanelViewHidden: { "folder:g-work": [PATHS[0]] }, rightPanelViewCustomOff: ["project:p"] });
  });

  it("with a custom list in force the pill says so, the menu offers it checked, and Show all files clears it", async () => {
    await render("folder", {}, "tasks", { rightPanelViewHidden: { "folder:g-work": [PATHS[0]] } });
    const pill = host.querySelector<HTMLButtonElement>(".panel-view-switcher__pill")!;
    expect(pill.textContent).toBe("Custom view · 2 files");
    act(() => pill.click());
    const items = [...host.querySelectorAll("[aria-label='Right panel view'] [role=menuitemradio]")];
    expect(items.map((item) => [item.textContent, item.getAttribute("aria-checked")])).toEqual([
      ["Folder view", "false"],
      ["✓Custom view · Folder", "true"],
      ["Project view", "false"],
      ["File view", "false"],
    ]);
    act(() => pill.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));
    const showAll = [...host.querySelectorAll("button")].find((button) => button.textContent === "Show all files")!;
    act(() => showAll.click());
    expect(updateSettings).toHaveBeenLastCalledWith({ rightPanelViewHidden: {}, rightPanelViewCustomOff: [] });
  });

  it("remembers the view chosen for the document, which wins over the view chosen last", async () => {
    await render("file", {}, "tasks", { rightPanelViewByTab: { [PATHS[1]!]: "folder", "/lib/Other.md": "project" } });
    expect(host.querySelector(".panel-view-switcher__pill")!.textContent).toBe("Folder view · 3 files");
    act(() => host.querySelector<HTMLButtonElement>(".panel-view-switcher__close")!.click());
    expect(updateSettings).toHaveBeenLastCalledWith({ rightPanelView: "file", rightPanelViewByTab: { "/lib/Other.md": "project", [PATHS[1]!]: "file" } });
  });

  it("gives the side panel the view in force for the document, and its own choice of view remembers it there", async () => {
    let result: ReturnType<typeof usePanelViewGroups> | undefined;
    function Probe(input: PanelViewGroupsInput) {
      result = usePanelViewGroups(input);
      return null;
    }
    updateSettings = vi.fn();
    const settings = { rightPanelView: "file", rightPanelViewByTab: { [PATHS[1]!]: "folder" }, rightPanelViewCustomOff: ["folder:g-work"], fileGroups: [], projects: [], fileTree: [] };
    const input = { panel: SIDE_PANEL_DEFAULTS, documents: { loadDocumentDataBatch: loadBatch } as unknown as DocumentSet, fileDataMap: {}, updateSettings, onItemsChange, onOpenResource, onLocateResource, onShowResource: vi.fn() };
    await act(async () => root.render(<Probe {...input} settings={settings} activeFile={PATHS[1]!} />));
    expect(result!.view).toBe("folder");
    act(() => result!.chooseView("file"));
    // Only the view changes: the custom lists stay as they were.
    expect(updateSettings).toHaveBeenLastCalledWith({ rightPanelView: "file", rightPanelViewByTab: { [PATHS[1]!]: "file" } });
    // Without a document the choice is the view for the next one.
    await act(async () => root.render(<Probe {...input} settings={settings} activeFile={null} />));
    expect(result!.view).toBe("file");
    act(() => result!.chooseView("project"));
    expect(updateSettings).toHaveBeenLastCalledWith({ rightPanelView: "project" });
  });

  it("Reference in chat on another file's resource names that file and the resource", async () => {
    const plan = { id: "r2", type: "file" as const, title: "Plan", url: "/home/a/Plan.pdf", createdAt: new Date(0) };
    const onReferenceInChat = vi.fn<NonNullable<PanelViewGroupsInput["onReferenceInChat"]>>();
    await render("folder", { [PATHS[2]!]: { ...emptyMetadata(), resources: [plan] } }, "resources", {}, { onReferenceInChat });
    await vi.waitFor(() => expect(host.querySelector('.after [data-item-id="r2"]')).not.toBeNull(), { timeout: 30_000 });
    act(() => void host.querySelector('.after [data-item-id="r2"]')!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 5, clientY: 5 })));
    const entry = [...document.querySelectorAll<HTMLElement>('[role="menu"] .context-menu-item')].find((candidate) => candidate.textContent === "Reference in chat");
    act(() => entry!.click());
    expect(onReferenceInChat.mock.calls).toEqual([[plan, PATHS[2]]]);
  }, 60_000);

  it("asks to locate another file's imported placeholder instead of opening it", async () => {
    const created = new Date(0);
    const ghost = { schemaVersion: 1, id: "g1", kind: "file", originalPath: "/old/Brief.pdf", title: "Brief", reason: "excluded_from_transfer" } as const;
    const resources = [
      { id: "r1", type: "file" as const, title: "Brief", url: "/old/Brief.pdf", createdAt: created, ghost },
      { id: "r2", type: "file" as const, title: "Plan", url: "/home/a/Plan.pdf", createdAt: created },
    ];
    await render("folder", { [PATHS[2]!]: { ...emptyMetadata(), resources } }, "resources");
    await vi.waitFor(() => expect(host.querySelectorAll(".after li[data-ghost]")).toHaveLength(2), { timeout: 30_000 });
    for (const row of host.querySelectorAll<HTMLElement>(".after li[data-ghost]")) act(() => row.click());
    expect(onLocateResource.mock.calls).toEqual([[PATHS[2], resources[0]]]);
    // The document it was listed under goes with it: a creation's owner is found from there.
    expect(onOpenResource.mock.calls).toEqual([[resources[1], false, PATHS[2]]]);
    // With Ctrl held the resource opens in the background.
    const plan = host.querySelectorAll<HTMLElement>(".after li[data-ghost]")[1]!;
    act(() => void plan.dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: true })));
    expect(onOpenResource.mock.calls.at(-1)).toEqual([resources[1], true, PATHS[2]]);
  }, 60_000);
});
