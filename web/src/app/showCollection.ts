// Showing a planned Project or Folder in the sidebar: a Folder opens in the
// Folders list, a Project becomes the active one.
import type { CollectionKind } from "../model/appState";
import type { FrameController } from "./frameController";

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

export function showCollectionInSidebar(frame: Pick<FrameController, "settings" | "updateSettings">, kind: CollectionKind, targetId: string): void {
  if (kind === "group") {
    const expanded = strings(frame.settings.get().expandedGroups);
    frame.updateSettings({ showLeftSidebar: true, expandedGroups: expanded.includes(targetId) ? expanded : [...expanded, targetId] });
  } else frame.updateSettings({ showLeftSidebar: true, activeProjectIds: [targetId] });
}
