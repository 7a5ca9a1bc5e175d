// What each list of the panel shows under the panel's options.
import { compareResourceKinds, isCanvasImageResource } from "../resources/kinds";
import { isLive, type ItemData, type ItemKind, type ItemListName, type ItemSection, type PanelItem } from "../resources/itemTypes";

export interface ShownOptions {
  pinnedKeys?: ReadonlySet<string> | readonly string[];
  hideLinkedNotes?: boolean;
  /** The note of the selected resource, shown even while connected notes are hidden. */
  keepNoteId?: string;
  hideCompleted?: boolean;
  taskOrder?: "oldest" | "newest";
  hideCanvasImages?: boolean;
  resourceOrderByType?: boolean;
  unsectionedAtBottom?: boolean;
}

export type TimestampMode = "off" | "always" | "hover";
export const DEFAULT_TIMESTAMP_MODES: Record<ItemListName, TimestampMode> = { notes: "off", tasks: "off", resources: "always" };

export const LIST_OF_KIND: Record<ItemKind, ItemListName> = { task: "tasks", note: "notes", resource: "resources" };
export const LIST_TITLES: Record<ItemListName, string> = { tasks: "Tasks", notes: "Notes", resources: "Resources" };

export function countLabel(kind: ItemKind, count: number): string {
  return `${count} ${kind}${count === 1 ? "" : "s"}`;
}

/** An item's key across documents: the path's length, ":", the path and the id. */
export function itemKey(path: string, id: string): string {
  return `${path.length}:${path}${id}`;
}

export function shownItems(kind: ItemKind, path: string, data: ItemData, options: ShownOptions = {}): PanelItem[] {
  const pinned = new Set(options.pinnedKeys ?? []);
  const visible = (item: PanelItem) => isLive(item) && !pinned.has(itemKey(path, item.id));
  if (kind === "note") {
    const linked = options.hideLinkedNotes ? new Set(data.resources.filter(isLive).map((resource) => resource.noteId)) : new Set();
    return data.notes.filter((note) => visible(note) && (!linked.has(note.id) || note.id === options.keepNoteId));
  }
  if (kind === "task") {
    const tasks = data.tasks.filter((task) => visible(task) && !(options.hideCompleted && task.completed));
    return options.taskOrder === "newest" ? tasks.reverse() : tasks;
  }
  const hideCanvas = options.hideCanvasImages ?? true;
  const resources = data.resources.filter((resource) => visible(resource) && !(hideCanvas && isCanvasImageResource(resource)));
  return options.resourceOrderByType ? resources.sort((a, b) => compareResourceKinds(a.type, b.type)) : resources;
}

export function sectionsOf(kind: ItemKind, data: ItemData): ItemSection[] {
  if (kind === "note") return data.noteSectionsEnabled === true ? (data.noteSections ?? []) : [];
  if (kind === "task") return data.sectionsEnabled === true ? (data.taskSections ?? []) : [];
  return data.resourceSectionsEnabled === true ? (data.resourceSections ?? []) : [];
}

export interface OtherFileBlock {
  section: ItemSection | null;
  items: PanelItem[];
}
export interface OtherFileEntry {
  path: string;
  sections: OtherFileBlock[];
  count: number;
}

/** The items of the other files of a Folder or Project view, split around the current file. */
export function otherFilesItems(
  kind: ItemKind,
  files: readonly { path: string; data?: ItemData }[],
  currentPath: string,
  options: ShownOptions = {},
): { before: OtherFileEntry[]; after: OtherFileEntry[] } {
  const result = { before: [] as OtherFileEntry[], after: [] as OtherFileEntry[] };
  const currentIndex = files.findIndex((file) => file.path === currentPath);
  files.forEach((file, index) => {
    if (file.path === currentPath || !file.data) return;
    const items = shownItems(kind, file.path, file.data, options);
    if (items.length === 0) return;
    const sections = sectionsOf(kind, file.data);
    let blocks: OtherFileBlock[];
    if (sections.length === 0) {
      blocks = [{ section: null, items }];
    } else {
      const known = new Set(sections.map((section) => section.id));
      const named = sections
        .map((section) => ({ section, items: items.filter((item) => item.sectionId === section.id) }))
        .filter((block) => block.items.length > 0);
      const loose = items.filter((item) => !item.sectionId || !known.has(item.sectionId));
      const unnamed = loose.length > 0 ? [{ section: null, items: loose }] : [];
      blocks = options.unsectionedAtBottom ? [...named, ...unnamed] : [...unnamed, ...named];
    }
    (index < currentIndex ? result.before : result.after).push({ path: file.path, sections: blocks, count: items.length });
  });
  return result;
}

/** Classes of a shown item: grouped, and the ends of its group. */
export function groupClasses(shown: readonly PanelItem[], index: number, groups: ReadonlyMap<string, string>): string[] {
  const group = groups.get(shown[index]!.id);
  if (!group) return [];
  const classes = ["panel-item--grouped"];
  if (groups.get(shown[index - 1]?.id ?? "") !== group) classes.push("panel-item--group-first");
  if (groups.get(shown[index + 1]?.id ?? "") !== group) classes.push("panel-item--group-last");
  return classes;
}

