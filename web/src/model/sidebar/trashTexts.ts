// The words of the panel's trash dialog and of the confirmations that empty or delete.
import type { ItemListName } from "../resources/itemTypes";
import { LIST_TITLES } from "./shown";

export interface Confirmation {
  title: string;
  text: string;
  /** A second paragraph some areas add. */
  note?: string;
  button: string;
}

const items = (count: number) => `${count} item${count === 1 ? "" : "s"}`;
const lower = (area: ItemListName) => LIST_TITLES[area].toLowerCase();
const RESOURCE_NOTE = "Attached files stay on disk. Connected notes are kept.";
const withNote = (area: ItemListName, confirmation: Confirmation): Confirmation =>
  area === "resources" ? { ...confirmation, note: RESOURCE_NOTE } : confirmation;

export const trashRowLabel = (deleted: number) => `Trash (${deleted})`;
export const trashDialogTitle = (area: ItemListName) => `${LIST_TITLES[area]} trash`;
export const trashSubtitle = (area: ItemListName, documentName: string | null) => `Deleted ${lower(area)} in ${documentName || "this file"}`;
export const emptyTrashText = (area: ItemListName) => `No deleted ${lower(area)}`;
export const RESOURCE_TRASH_HINT = "Attached files stay on disk.";

export function confirmEmptyArea(area: ItemListName, documentName: string, count: number): Confirmation {
  const name = lower(area);
  return withNote(area, {
    title: `Empty all ${name}?`,
    text: `Move all ${name} in ${documentName} to Trash (${items(count)}), including pinned and hidden items. You can restore them from Trash.`,
    button: "Move all to Trash",
  });
}

export function confirmEmptyTrash(area: ItemListName, count: number): Confirmation {
  const name = lower(area);
  return withNote(area, {
    title: `Empty ${name} trash?`,
    text: `Permanently delete everything in this file’s ${name} trash (${items(count)})? This cannot be undone.`,
    button: "Empty trash",
  });
}

export function confirmDeleteOne(area: ItemListName, title: string): Confirmation {
  return withNote(area, {
    title: "Delete permanently?",
    text: `Permanently delete “${title}”? This cannot be undone.`,
    button: "Delete permanently",
  });
}
