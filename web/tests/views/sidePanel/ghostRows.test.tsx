import { afterEach, describe, expect, it, vi } from "vitest";
import type { DocumentMetadata, Resource } from "../../../src/model/documents";
import { SIDE_PANEL_DEFAULTS, SidePanel } from "../../../src/views/sidePanel";
import { fire, mount, type Mounted } from "../../ui/dom";

const created = new Date("2026-03-01T10:00:00Z");
const ghost = { schemaVersion: 1, id: "resource:%2Fa.md:r1", kind: "file", originalPath: "/old/Mac/Brief.pdf", title: "Brief", reason: "excluded_from_transfer" } as const;
const resources: Resource[] = [
  { id: "r1", type: "file", title: "Brief", url: "/old/Mac/Brief.pdf", createdAt: created, ghost },
  { id: "r2", type: "file", title: "Plan", url: "/home/a/Plan.pdf", createdAt: created },
];

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

describe("imported placeholders in the Resources area", () => {
  it("reads Needs sync with the original path and asks to be located; other rows are unchanged", () => {
    const metadata: DocumentMetadata = { notes: [], tasks: [], resources };
    mounted = mount(
      <SidePanel
        width={400}
        path="/a.md"
        documentName="a"
        metadata={metadata}
        settings={{ ...SIDE_PANEL_DEFAULTS, rightPanelTab: "resources" }}
        onSettingsChange={() => undefined}
        onItemsChange={() => undefined}
        dataOf={() => metadata}
        now={() => created}
      />,
    );
    const row = (id: string) => document.querySelector(`[data-item-id="${id}"] .panel-resource`)!;
    expect(row("r1").querySelector(".panel-resource-detail")!.textContent).toBe("Needs sync · /old/Mac/Brief.pdf");
    expect(row("r1").getAttribute("title")).toBe("Not copied—locate on this computer.");
    expect(row("r2").querySelector(".panel-resource-detail")!.textContent).toBe("/home/a/Plan.pdf");
    expect(row("r2").hasAttribute("title")).toBe(false);
  });

  it("marks a pinned placeholder from another document beside its source name", () => {
    const here: DocumentMetadata = { notes: [], tasks: [], resources: [] };
    const other: DocumentMetadata = { notes: [], tasks: [], resources };
    const pinnedResources = [{ id: "r1", filePath: "/Other.md" }, { id: "r2", filePath: "/Other.md" }];
    mounted = mount(
      <SidePanel
        width={400}
        path="/a.md"
        documentName="a"
        metadata={here}
        settings={{ ...SIDE_PANEL_DEFAULTS, rightPanelTab: "resources", pinnedResources }}
        onSettingsChange={() => undefined}
        onItemsChange={() => undefined}
        dataOf={(path) => (path === "/Other.md" ? other : here)}
        now={() => created}
      />,
    );
    const sources = [...document.querySelectorAll(".panel-pinned .panel-item-source")].map((el) => el.textContent);
    expect(sources).toEqual(["Needs sync · Other", "Other"]);
  });

  it.each([
    { action: "open" as const, gesture: "click" },
    { action: "select" as const, gesture: "dblclick" },
  ])("asks to locate a placeholder opened with $gesture, or from its menu's Locate…; other Resources open", ({ action, gesture }) => {
    const metadata: DocumentMetadata = { notes: [], tasks: [], resources };
    const onLocateResource = vi.fn();
    const onOpenResource = vi.fn();
    mounted = mount(
      <SidePanel
        width={400}
        path="/a.md"
        documentName="a"
        metadata={metadata}
        settings={{ ...SIDE_PANEL_DEFAULTS, rightPanelTab: "resources", resourceClickAction: action }}
        onSettingsChange={() => undefined}
        onItemsChange={() => undefined}
        onOpenResource={onOpenResource}
        onLocateResource={onLocateResource}
        now={() => created}
      />,
    );
    const row = (id: string) => document.querySelector(`[data-item-id="${id}"] .panel-resource`)!;
    fire(row("r1"), new MouseEvent(gesture, { bubbles: true }));
    fire(row("r2"), new MouseEvent(gesture, { bubbles: true }));
    expect(onLocateResource.mock.calls).toEqual([["/a.md", resources[0]]]);
    expect(onOpenResource.mock.calls.map(([resource]) => resource)).toEqual([resources[1]]);

    // A plain Resource has no Locate… entry; the placeholder's menu holds it.
    const entries = () => [...document.querySelectorAll(".context-menu .context-menu-item")];
    fire(row("r2"), new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    expect(entries().map((item) => item.textContent)).not.toContain("Locate…");
    fire(document.querySelector(".context-menu")!, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(document.querySelector(".context-menu")).toBeNull();
    fire(row("r1"), new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 20, clientY: 30 }));
    const entry = entries().find((item) => item.textContent === "Locate…")!;
    fire(entry, new MouseEvent("click", { bubbles: true }));
    expect(onLocateResource.mock.calls).toEqual([["/a.md", resources[0]], ["/a.md", resources[0]]]);
    expect(onOpenResource).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".context-menu")).toBeNull();
  });
});
