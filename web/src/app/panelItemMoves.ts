// A side-panel item dragged onto a document in the sidebar moves into that
// document, its pins, planner places and board cards following it, and the move is
// recorded so that Undo takes it back to where it was.
import { dropTargetAt } from "../ui";
import { followItemMove } from "../model/sidebar";
import { moveItemBetweenDocuments, type DocumentSet, type ItemPlacement } from "../stores/activation";
import { newUndoId, panelItemKind, type AppHistory, type PanelArea, type PanelItemMoveEntry, type RedoMoveOutcome, type UndoOutcome } from "../stores/history";
import { basename } from "../platform/paths";
import type { BoardRecord } from "../model/appState/types";
import { boardShowsFile, followTaskCards } from "../model/planner";
import { boardScopeContext } from "../stores/boards/scopeContext";

export interface ItemMoveDeps {
  documents: Pick<DocumentSet, "loadDocumentData" | "updateDocumentMetadataAndFlush" | "updateFileData">;
  history: Pick<AppHistory, "record" | "handle" | "provide">;
  settings(): Record<string, unknown>;
  updateSettings(patch: Record<string, unknown>): void;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
}

/** Only Markdown documents hold side-panel items. */
const MARKDOWN = /\.(md|markdown)$/i;

/** The name a message gives a document: without its extension. */
const documentName = (path: string) => basename(path).replace(/\.[^.]+$/, "");

function documentRowAt(point: { x: number; y: number }): { row: HTMLElement; path: string } | null {
  const row = dropTargetAt(point.x, point.y)?.closest<HTMLElement>("[data-drag-path]");
  const path = row?.dataset.dragPath;
  return row && path && MARKDOWN.test(path) ? { row, path } : null;
}

/** The sidebar document row under the pointer, when there is one. */
export function documentAt(point: { x: number; y: number }): string | null {
  return documentRowAt(point)?.path ?? null;
}

export const DROP_DOCUMENT_CLASS = "panel-item-drop-target";
export const DROP_DAY_CLASS = "panel-task-drop-day";

function mark(className: string, target: Element | null | undefined): void {
  for (const marked of document.querySelectorAll(`.${className}`)) if (marked !== target) marked.classList.remove(className);
  target?.classList.add(className);
}

/** Marks the sidebar document a dragged item would move to (not its own); null clears the mark. */
export function markDropDocument(fromPath: string, point: { x: number; y: number } | null): void {
  const target = point && documentRowAt(point);
  mark(DROP_DOCUMENT_CLASS, target && target.path !== fromPath ? target.row : null);
}

/** Marks the planner day a dragged task would be added to; null clears the mark. */
export function markDropDay(point: { x: number; y: number } | null): void {
  mark(DROP_DAY_CLASS, point && dropTargetAt(point.x, point.y)?.closest("[data-planner-day]"));
}

type Placed = { id: string; deleted?: boolean; sectionId?: string; groupId?: string; noteId?: string };

/** Where the item stands in the document now, so that it can go back there; null when it is not there. */
async function placementIn(deps: ItemMoveDeps, area: PanelArea, path: string, itemId: string): Promise<(ItemPlacement & { noteId?: string }) | null> {
  const items = (await deps.documents.loadDocumentData(path))[area] as Placed[];
  const index = items.findIndex((item) => item.id === itemId && !item.deleted);
  if (index < 0) return null;
  const { sectionId, groupId, noteId } = items[index]!;
  return { index, ...(sectionId ? { sectionId } : {}), ...(groupId ? { groupId } : {}), ...(noteId ? { noteId } : {}) };
}

/** Moves the item between the documents, then its saved references. */
async function move(deps: ItemMoveDeps, area: PanelArea, from: string, to: string, itemId: string, noteId: string | undefined, placement?: ItemPlacement): Promise<void> {
  await moveItemBetweenDocuments(deps.documents as DocumentSet, panelItemKind(area), from, to, itemId, placement);
  const settings = deps.settings();
  const patch = followItemMove(settings, area, itemId, from, to, noteId);
  if (area === "tasks" && Array.isArray(settings.boards)) {
    const context = boardScopeContext(settings);
    const boards = followTaskCards(settings.boards as BoardRecord[], itemId, from, to, (board) => boardShowsFile(board, to, context));
    if (boards !== settings.boards) patch.boards = boards;
  }
  if (Object.keys(patch).length > 0) deps.updateSettings(patch);
}

/** The placement to record: where the item goes back to, without the linked note it carries along. */
const placementOnly = ({ noteId: _noteId, ...placement }: ItemPlacement & { noteId?: string }): ItemPlacement => placement;

/** Moves the item and records the move; false once the failure is shown. */
export async function moveItemToDocument(deps: ItemMoveDeps, area: PanelArea, fromPath: string, toPath: string, itemId: string): Promise<boolean> {
  const kind = panelItemKind(area);
  try {
    const placed = await placementIn(deps, area, fromPath, itemId);
    if (placed === null) throw new Error(`The ${kind} is no longer in ${fromPath}.`);
    await move(deps, area, fromPath, toPath, itemId, placed.noteId);
    deps.history.record(
      { type: "panelItemMove", undoId: newUndoId("panel-item-move"), area, itemId, fromPath, toPath, placement: placementOnly(placed) },
      `Moved ${kind} to ${documentName(toPath)}`,
    );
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
    const placed = await placementIn(deps, entry.area, entry.toPath, entry.itemId);
    if (placed === null) return { gone: true, documentName: documentName(entry.toPath) };
    await move(deps, entry.area, entry.toPath, entry.fromPath, entry.itemId, placed.noteId, entry.placement as ItemPlacement);
    return true;
  };
  const redo = async (entry: PanelItemMoveEntry): Promise<RedoMoveOutcome> => {
    const placed = await placementIn(deps, entry.area, entry.fromPath, entry.itemId);
    if (placed === null) return { gone: true, documentName: documentName(entry.fromPath) };
    try {
      await move(deps, entry.area, entry.fromPath, entry.toPath, entry.itemId, placed.noteId);
    } catch (error) {
      deps.log("Failed to move a side-panel item again:", error);
      return false;
    }
    return { moved: { ...entry, undoId: newUndoId("panel-item-move"), placement: placementOnly(placed) }, documentName: documentName(entry.toPath) };
  };
  const removals = [deps.history.handle("panelItemMove", undo), deps.history.provide({ redoPanelItemMove: redo })];
  return () => {
    for (const remove of removals) remove();
  };
}
