// The rows of an item's context menu in the panel, as data: what each shows and
// what it does. A multiple selection gets its own short menu.
import type { Note, Resource, Section, Task } from "../../model/documents";
import { countLabel, formOneGroup, groupOf, type PanelArea } from "../../model/sidebar";
import { platformWords } from "../../platform/platformWords";
import { displayCombination, shortcutAction } from "../../stores/shortcuts";

/** `checked`: a switch, shown with its state; `title`: what it does, on hover. */
export type PanelMenuEntry = { label: string; run: () => void; hint?: string; checked?: boolean; title?: string } | { label: string; entries: PanelMenuEntry[] };

export type AutoLoadFlag = "autoLoad" | "autoLoadFile" | "autoLoadFileSite";
export type OpenTarget = "browser" | "system";

export interface BoardChoice {
  id: string;
  name: string;
  columns: readonly { id: string; name: string }[];
}

export interface ItemMenuActions {
  /** Pins the item of the document, or unpins it. */
  togglePin(area: PanelArea, path: string, id: string): void;
  addToBoard?(path: string, taskId: string, boardId: string, columnId: string): void;
  copyText?(text: string): void;
  moveToSection(area: PanelArea, id: string, sectionId: string | null): void;
  newInGroup(area: PanelArea, anchorId: string): void;
  nameGroup(area: PanelArea, groupId: string): void;
  removeGroupName(area: PanelArea, groupId: string): void;
  removeFromGroup(area: PanelArea, id: string): void;
  group(area: PanelArea, ids: string[]): void;
  ungroup(area: PanelArea, ids: string[]): void;
  deleteItems(area: PanelArea, ids: string[]): void;
  renameResource(resource: Resource): void;
  editResourceUrl(resource: Resource): void;
  locateResource?(resource: Resource): void;
  showInFileManager?(resource: Resource): void;
  /** Adds the resource's address to the draft of its document's AI chat. */
  referenceInChat?(resource: Resource, path: string): void;
  /** Where a resource usually opens; null when only one place can open it. Absent without the embedded browser, as are the two below. */
  openTarget?(resource: Resource): OpenTarget | null;
  openIn?(resource: Resource, target: OpenTarget): void;
  setAutoLoad?(resource: Resource, flag: AutoLoadFlag, on: boolean): void;
}

export interface ItemMenuInput {
  area: PanelArea;
  /** The item's document. */
  path: string;
  boards?: readonly BoardChoice[];
  item: Note | Task | Resource;
  /** The area's stored items. */
  items: readonly (Note | Task | Resource)[];
  pinned: boolean;
  /** The area's sections while sections are on. */
  sections: readonly Section[];
  groupNames: readonly Section[];
  /** The selected items of the area, when the right-clicked item is one of two or more. */
  selection: readonly string[];
  actions: ItemMenuActions;
}

const KIND = { notes: "note", tasks: "task", resources: "resource" } as const;
const hintOf = (id: string) => {
  const keys = shortcutAction(id)?.defaults[0];
  return keys ? displayCombination(keys) : undefined;
};
const isAbsolutePath = (url: string) => url.startsWith("/");

export function selectionMenu({ area, items, selection, actions }: ItemMenuInput): PanelMenuEntry[] {
  const ids = [...selection];
  const groups = groupOf(items);
  const noun = countLabel(KIND[area], ids.length);
  return [
    ...(formOneGroup(items, ids) ? [] : [{ label: `Group ${noun}`, hint: hintOf("panel.group"), run: () => actions.group(area, ids) }]),
    ...(ids.some((id) => groups.has(id)) ? [{ label: "Ungroup", hint: hintOf("panel.ungroup"), run: () => actions.ungroup(area, ids) }] : []),
    { label: `Delete ${noun}`, run: () => actions.deleteItems(area, ids) },
  ];
}

function groupEntries({ area, item, items, groupNames, actions }: ItemMenuInput): PanelMenuEntry[] {
  const groupId = groupOf(items).get(item.id);
  const entries: PanelMenuEntry[] = [{ label: `New ${KIND[area]} in group`, run: () => actions.newInGroup(area, item.id) }];
  if (!groupId) return entries;
  const named = groupNames.some((group) => group.id === groupId);
  const members = items.filter((candidate) => !candidate.deleted && candidate.groupId === groupId).map((candidate) => candidate.id);
  entries.push({ label: named ? "Rename group…" : "Name group…", run: () => actions.nameGroup(area, groupId) });
  if (named) entries.push({ label: "Remove group name", run: () => actions.removeGroupName(area, groupId) });
  if (members.length > 2) entries.push({ label: "Remove from group", run: () => actions.removeFromGroup(area, item.id) });
  entries.push({ label: "Ungroup", run: () => actions.ungroup(area, members) });
  return entries;
}

function sectionEntry({ area, item, sections, actions }: ItemMenuInput): PanelMenuEntry[] {
  if (sections.length === 0) return [];
  const to = (sectionId: string | null) => () => actions.moveToSection(area, item.id, sectionId);
  return [{ label: "Move to section", entries: [{ label: "No section", run: to(null) }, ...sections.map((section) => ({ label: section.name, run: to(section.id) }))] }];
}

const pinEntry = ({ area, path, item, pinned, actions }: ItemMenuInput): PanelMenuEntry => ({ label: pinned ? "Unpin" : "Pin", run: () => actions.togglePin(area, path, item.id) });

/** "Add to Board": the boards that have columns, each with its columns; the card goes at the column's end. */
function boardEntry({ path, item, boards = [], actions }: ItemMenuInput): PanelMenuEntry[] {
  const withColumns = boards.filter((board) => board.columns.length > 0);
  if (!actions.addToBoard || withColumns.length === 0) return [];
  const boardRows = withColumns.map((board) => ({
    label: board.name,
    entries: board.columns.map((column) => ({ label: column.name, run: () => actions.addToBoard!(path, item.id, board.id, column.id) })),
  }));
  return [{ label: "Add to Board", entries: boardRows }];
}

const copyContent = ({ item, actions }: ItemMenuInput): PanelMenuEntry[] =>
  actions.copyText ? [{ label: "Copy task content", run: () => actions.copyText!((item as Task).content) }] : [];

/** The menu of an item pinned from any document. */
export function pinnedMenu(input: ItemMenuInput): PanelMenuEntry[] {
  const unpin = pinEntry({ ...input, pinned: true });
  if (input.area === "tasks") return [unpin, ...copyContent(input), ...boardEntry(input)];
  return [...revealEntry(input), unpin];
}

/** A resource's first entries: its reference in the AI chat, then, for files and folders on this computer, the file manager. */
function revealEntry({ item, path, actions }: ItemMenuInput): PanelMenuEntry[] {
  const resource = item as Resource;
  const fileLike = resource.type === "file" || resource.type === "folder";
  return [
    ...(!resource.ghost && !resource.deleted && actions.referenceInChat ? [{ label: "Reference in chat", run: () => actions.referenceInChat!(resource, path) }] : []),
    ...(fileLike && !resource.ghost && actions.showInFileManager ? [{ label: `Show in ${platformWords.fileManager}`, run: () => actions.showInFileManager!(resource) }] : []),
  ];
}

const hostOf = (url: string) => {
  try {
    return new URL(url).hostname || url;
  } catch {
    return url;
  }
};

/** A website's switches for loading with its document and for opening the document from its pages. */
function autoLoadEntries(resource: Resource, actions: ItemMenuActions): PanelMenuEntry[] {
  const set = actions.setAutoLoad;
  if (resource.type !== "website" || !set) return [];
  const toggle = (label: string, flag: AutoLoadFlag, title: string): PanelMenuEntry => {
    const checked = resource[flag] === true;
    return { label, title, checked, run: () => set(resource, flag, !checked) };
  };
  return [
    toggle("Auto-load in Browser", "autoLoad", "Load this site in the Browser whenever this file is opened while the Browser is showing"),
    toggle("Auto-load file", "autoLoadFile", "Open this file whenever this webpage opens in the Browser"),
    ...(resource.autoLoadFile ? [toggle(`Whole website (${hostOf(resource.url)})`, "autoLoadFileSite", "Open this file from any webpage of this website, not only this one")] : []),
  ];
}

/** The other place than the one a resource usually opens in. */
function openInEntry(resource: Resource, actions: ItemMenuActions): PanelMenuEntry[] {
  const usual = resource.ghost || resource.deleted ? null : (actions.openTarget?.(resource) ?? null);
  if (usual === null || !actions.openIn) return [];
  const other: OpenTarget = usual === "browser" ? "system" : "browser";
  return [{ label: other === "browser" ? "Open in Browser" : "Open in Default Browser", run: () => actions.openIn!(resource, other) }];
}

/** The menu of one item of the open document (or of the selection it belongs to). */
export function itemMenu(input: ItemMenuInput): PanelMenuEntry[] {
  if (input.selection.length > 1 && input.selection.includes(input.item.id)) return selectionMenu(input);
  const { area, item, actions } = input;
  const remove = { label: "Delete", run: () => actions.deleteItems(area, [item.id]) };
  if (area === "notes") return [pinEntry(input), ...sectionEntry(input), ...groupEntries(input)];
  if (area === "tasks") return [pinEntry(input), ...copyContent(input), ...boardEntry(input), ...groupEntries(input), remove];
  const resource = item as Resource;
  return [
    ...revealEntry(input),
    { label: "Rename", run: () => actions.renameResource(resource) },
    ...(resource.type === "website" || (resource.type === "file" && !isAbsolutePath(resource.url)) ? [{ label: "Edit URL", run: () => actions.editResourceUrl(resource) }] : []),
    ...(resource.type !== "file" && actions.copyText ? [{ label: "Copy URL", run: () => actions.copyText!(resource.url) }] : []),
    ...autoLoadEntries(resource, actions),
    ...openInEntry(resource, actions),
    ...(resource.ghost && actions.locateResource ? [{ label: "Locate…", run: () => actions.locateResource!(resource) }] : []),
    pinEntry(input),
    ...sectionEntry(input),
    ...groupEntries(input),
    remove,
  ];
}
