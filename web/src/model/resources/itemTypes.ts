// The parts of a document's notes, tasks and resources that the panel lists read.
// Decoded document metadata fits these shapes as it is.
import type { ItemColorName } from "../theme/palettes";

export interface PanelItem {
  id: string;
  sectionId?: string;
  groupId?: string;
  deleted?: boolean;
  deletedAt?: Date;
  color?: ItemColorName;
}
export interface NoteItem extends PanelItem {
  title?: string;
  content?: string;
}
export interface TaskItem extends PanelItem {
  content?: string;
  completed?: boolean;
}
export type ResourceType = "website" | "file" | "folder" | "app" | "contact";
export interface ResourceItem extends PanelItem {
  type: ResourceType;
  title?: string;
  url: string;
  noteId?: string;
  /** A placeholder for a target that is missing. */
  ghost?: boolean | { originalPath: string };
  createdAt?: Date;
  autoLoad?: boolean;
  autoLoadFile?: boolean;
  autoLoadFileSite?: boolean;
  iconDataUrl?: string;
}
export interface ItemSection {
  id: string;
  name: string;
  color?: string;
}

/** A document's item lists and sections; the section switches are taken as stored. */
export interface ItemData {
  notes: NoteItem[];
  tasks: TaskItem[];
  resources: ResourceItem[];
  taskSections?: ItemSection[];
  noteSections?: ItemSection[];
  resourceSections?: ItemSection[];
  sectionsEnabled?: unknown;
  noteSectionsEnabled?: unknown;
  resourceSectionsEnabled?: unknown;
}

export type ItemKind = "task" | "note" | "resource";
export type ItemListName = "tasks" | "notes" | "resources";

export interface OrderEntry {
  id: string;
  sectionId?: string;
  groupId?: string;
}

export const isLive = (item: PanelItem) => !item.deleted;
