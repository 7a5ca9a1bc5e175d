// A side-panel item dragged onto a document in the sidebar moves into that
// document, and the move is recorded so that Undo takes it back to where it was.
import { moveItemBetweenDocuments, type DocumentSet, type ItemPlacement } from "../stores/activation";
import { newUndoId, panelItemKind, type AppHistory, type PanelArea, type PanelItemMoveEntry, type RedoMoveOutcome, type UndoOutcome } from "../stores/history";
import { basename } from "../platform/paths";

export interface ItemMoveDeps {
  documents: Pick<DocumentSet, "loadDocumentData" | "updateDocumentMetadataAndFlush" | "updateFileData">;
  history: Pick<AppHistory, "record" | "handle" | "provide">;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
}

/** Only Markdown documents hold side-panel items. */
const MARKDOWN = /\.(md|markdown)$/i;

/** The name a message gives a document: without its extension. */
const documentName = (path: string) => basename(path).replace(/\.[^.]+$/, "");

/** The sidebar document row under the pointer, when there is one. */
export function documentAt(point: { x: number; y: number }): string | null {
  const row = document.elementFromPoint(point.x, point.y)?.closest<HTMLElement>("[data-drag-path]");
  const path = row?.dataset.dragPath;
  return path && MARKDOWN.test(path) ? path : null;
}

type Placed = { id: string; deleted?: boolean; sectionId?: string; groupId?: string };

/** Where the item stands in the document now, so that it can go back there; null when it is not there. */
async function placementIn(deps: ItemMoveDeps, area: PanelArea, path: string, itemId: string): Promise<ItemPlacement | null> {
  const items = (await deps.documents.loadDocumentData(path))[area] as Placed[];
  const index = items.findIndex((item) => item.id === itemId && !item.deleted);
  if (index < 0) return null;
  const { sectionId, groupId } = items[index]!;
  return { index, ...(sectionId ? { sectionId } : {}), ...(groupId ? { groupId } : {}) };
}

/** Moves the item and records the move; false once the failure is shown. */
export async function moveItemToDocument(deps: ItemMoveDeps, area: PanelArea, fromPath: string, toPath: string, itemId: string): Promise<boolean> {
  const kind = panelItemKind(area);
  try {
    const placement = await placementIn(deps, area, fromPath, itemId);
    if (placement === null) throw new Error(`The ${kind} is no longer in ${fromPath}.`);
    await moveItemBetweenDocuments(deps.documents as DocumentSet, kind, fromPath, toPath, itemId);
    deps.history.record({ type: "panelItemMove", undoId: newUndoId("panel-item-move"), area, itemId, fromPath, toPath, placement }, `Moved ${kind} to ${documentName(toPath)}`);
    return true;
  } catch (error) {
    deps.log("Failed to move a side-panel item:", error);
    deps.showErrorToast(`Couldn't move that ${kind}. The original ${kind} was kept.`);
    return false;
  }
}

/** Plugs in the undo and redo of item moves; the returned function takes them out. */
export function installItemMoveHistory(deps: ItemMoveDeps): () => void {
  const undo = async (entry: PanelItemMoveEntry): Promise<UndoOutcome> => {
    if ((await placementIn(deps, entry.area, entry.toPath, entry.itemId)) === null) return { gone: true, documentName: documentName(entry.toPath) };
    await moveItemBetweenDocuments(deps.documents as DocumentSet, panelItemKind(entry.area), entry.toPath, entry.fromPath, entry.itemId, entry.placement as ItemPlacement);
    return true;
  };
  const redo = async (entry: PanelItemMoveEntry): Promise<RedoMoveOutcome> => {
    const placement = await placementIn(deps, entry.area, entry.fromPath, entry.itemId);
    if (placement === null) return { gone: true, documentName: documentName(entry.fromPath) };
    try {
      await moveItemBetweenDocuments(deps.documents as DocumentSet, panelItemKind(entry.area), entry.fromPath, entry.toPath, entry.itemId);
    } catch (error) {
      deps.log("Failed to move a side-panel item again:", error);
      return false;
    }
    return { moved: { ...entry, undoId: newUndoId("panel-item-move"), placement }, documentName: documentName(entry.toPath) };
  };
  const removals = [deps.history.handle("panelItemMove", undo), deps.history.provide({ redoPanelItemMove: redo })];
  return () => {
    for (const remove of removals) remove();
  };
}
