// Changes to a document's side-panel items, from the side panel and the
// Folder and Project views: applied to the document's data, and whatever a
// change moves to the trash or rearranges recorded so that Undo brings it back.
// Items deleted for good take their pins and planner places with them.
import type { DocumentSet } from "../stores/activation";
import { addedIntoGroup, addedToGroupToast, arrangementOf, forgetDeletedItems, groupNameToast, isRearranged, newlyTrashed, PANEL_AREAS, purgedFromTrash, rearrangedToast } from "../model/sidebar";
import { trashedToast, type AppHistory } from "../stores/history";
import type { ItemsChange } from "../views/sidePanel";

export interface ItemsChangeDeps {
  documents: DocumentSet;
  history: AppHistory;
  settings(): Record<string, unknown>;
  updateSettings(patch: Record<string, unknown>): void;
}

export function changeDocumentItems({ documents, history, settings, updateSettings }: ItemsChangeDeps, path: string, change: ItemsChange): void {
  const current = documents.state.get().fileDataMap[path];
  const patch = current && change(current);
  if (!patch) return;
  documents.updateFileData(path, patch);
  for (const { area, itemIds, deletedAt } of newlyTrashed(current, patch)) {
    history.record({ type: "panelTrash", filePath: path, area, itemIds, deletedAt }, trashedToast(area, itemIds.length));
  }
  for (const { area, itemIds } of purgedFromTrash(current, patch)) {
    const references = forgetDeletedItems(settings(), area, path, itemIds);
    if (Object.keys(references).length > 0) updateSettings(references);
  }
  const names = current.itemGroups ?? [];
  for (const area of PANEL_AREAS) {
    if (!patch[area]) continue;
    const before = arrangementOf(current[area]);
    const after = arrangementOf(patch[area]);
    const added = addedIntoGroup(current[area], patch[area]);
    if (added.length === 0 && !isRearranged(before, after)) continue;
    const toast = added.length > 0 ? addedToGroupToast(area) : rearrangedToast(area, before, after);
    history.record({ type: "panelGroups", filePath: path, area, before, after, names: { before: names, after: names }, added }, toast);
  }
  // Group names are kept apart from the items: the entry names the area whose group was named.
  const nextNames = patch.itemGroups;
  const renamed = nextNames && groupNameToast(names, nextNames);
  if (renamed) {
    const nameIn = (list: readonly { id: string; name: string }[], id: string) => list.find((group) => group.id === id)?.name;
    const changed = new Set([...names, ...nextNames].map((group) => group.id).filter((id) => nameIn(names, id) !== nameIn(nextNames, id)));
    const area = PANEL_AREAS.find((candidate) => current[candidate].some((item) => item.groupId !== undefined && changed.has(item.groupId)));
    if (area !== undefined) {
      const arrangement = arrangementOf(patch[area] ?? current[area]);
      history.record({ type: "panelGroups", filePath: path, area, before: arrangement, after: arrangement, names: { before: current.itemGroups, after: nextNames }, added: [] }, renamed);
    }
  }
}
