// An open sidebar menu for a document that is forgotten meanwhile (gone from
// the disk, archived) closes, while other changes leave it open.
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { useLibraryMenu } from "../../src/app/libraryMenuHost";
import type { FrameController } from "../../src/app/frameController";
import { createStateCell } from "../../src/stores/activation";
import { forgottenPath } from "../../src/app/fileOperations/forget";
import { mount, type Mounted } from "../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

function page() {
  const tree = [{ name: "lib", path: "/lib", type: "folder", children: [{ name: "a.md", path: "/lib/a.md", type: "file" }, { name: "b.md", path: "/lib/b.md", type: "file" }] }];
  const settings = createStateCell<Record<string, unknown>>({ homeFolder: "/lib", fileTree: tree, nextFiles: ["/lib/a.md"] });
  const frame = {
    client: {},
    settings,
    updateSettings: (patch: Record<string, unknown>) => settings.update((current) => ({ ...current, ...patch })),
    history: { record: () => undefined },
    showErrorToast: () => undefined,
    documents: { state: createStateCell({ fileDataMap: { "/lib/a.md": {}, "/lib/b.md": {} } }), loadDocumentDataBatch: async () => undefined },
    sidebar: { selection: createStateCell({ selected: new Set<string>() }), focusedFolder: createStateCell<string | null>(null) },
    layout: { operations: {} },
    lockedDocuments: {},
  } as unknown as FrameController;
  let api: ReturnType<typeof useLibraryMenu> | undefined;
  function Host() {
    api = useLibraryMenu(frame);
    return api.menu;
  }
  mounted = mount(<Host />);
  const openFor = (path: string) => act(() => api!.onRowContextMenu({ kind: "file", path, name: path.split("/").pop()!, list: "tree" }, { x: 10, y: 10 }));
  const change = (patch: Record<string, unknown>) => act(() => frame.updateSettings(patch));
  const isOpen = () => document.querySelector("[role=menu]") !== null;
  return { settings, openFor, change, isOpen };
}

describe("an open menu whose document is forgotten", () => {
  it("closes when the document is forgotten, and stays for a change that leaves it named", () => {
    const w = page();
    w.openFor("/lib/a.md");
    expect(w.isOpen()).toBe(true);
    w.change({ pinnedFiles: ["/lib/a.md"] });
    w.change(forgottenPath(w.settings.get(), "/lib/b.md"));
    expect(w.isOpen()).toBe(true);
    w.change(forgottenPath(w.settings.get(), "/lib/a.md"));
    expect(w.isOpen()).toBe(false);
  });
});
