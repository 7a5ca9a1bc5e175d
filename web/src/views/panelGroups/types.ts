import type { ReactNode } from "react";
import type { ItemColor } from "../../model/documents";
import type { GroupArea } from "./groupLayout";

export type GroupTask = { id: string; content: string; completed: boolean; groupId?: string };
export type GroupNote = { id: string; title: string; content: string; color?: ItemColor; groupId?: string };
export type GroupResource = { id: string; title: string; type: string; url: string; ghost?: boolean | { originalPath: string }; groupId?: string };
export type GroupItem = GroupTask | GroupNote | GroupResource;

export interface PanelGroupSection {
  id: string;
  /** May be empty: an unnamed section shows no heading. */
  name: string;
  items: GroupItem[];
}

export interface PanelGroup {
  path: string;
  count: number;
  sections: PanelGroupSection[];
}

export interface PanelGroupActions {
  reorder(area: GroupArea, path: string, ids: string[]): void;
  editTask(path: string, id: string, text: string): void;
  editNote(path: string, id: string, text: string): void;
  renameResource(path: string, id: string, title: string): void;
  toggleTask(path: string, id: string): void;
  trash(area: GroupArea, path: string, id: string): void;
  openResource(path: string, item: GroupResource, inNewPlace: boolean): void;
  showResourceInFinder(item: GroupResource): void;
  /** The resource's address into the draft of its document's AI chat; the entry is left out without it. */
  referenceInChat?(path: string, item: GroupResource): void;
}

export interface RightPanelViewGroupsProps {
  area: GroupArea;
  groups: readonly PanelGroup[];
  /** Every file's full item lists, for the grouping that a drag keeps together. */
  files: readonly { path: string; data: Partial<Record<GroupArea, readonly GroupItem[]>> }[];
  actions: PanelGroupActions;
  onOpenFile(path: string): void;
  dropTargetPath?: string | null;
  taskOrder: "newest" | "oldest";
  taskViewMode: "compact" | "full";
  resourceClickAction: "open" | "select";
  onBusyChange?(busy: boolean): void;
  formatNote(text: string): string;
  renderResourceIcon(item: GroupResource): ReactNode;
  /** `before`: the groups listed above the active file. */
  part?: "before";
  anchorKey?: string;
}
