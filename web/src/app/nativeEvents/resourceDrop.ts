// Files dropped from the system become resources of the current document.
import type { DocumentData } from "../../stores/activation";
import { newUndoId, type ResourceAddEntry } from "../../stores/history";
import { asNativeError } from "../../platform/native";
import { resourcesFromPaths, type PathSelection } from "../../model/resources";

export type DropAction = "connect" | "copy" | "move";
export type DropDefault = "ask" | DropAction;

export const DROP_DESTINATION_CHANGED = "The destination changed. Drop the files again.";
export const DROP_DOCUMENT_CLOSED = "Couldn't add those files because the selected document is no longer open.";
export const DROP_ALL_DUPLICATES = "Those files are already in Resources.";
export const DROP_NOTHING_ADDED = "Couldn't add the dropped items. Only files and folders can be Resources.";
export const DROP_IN_PROGRESS = "Adding resources…";

export interface ResourceDropDeps {
  resourceDropDefault(): DropDefault;
  /** The drop dialog: null when cancelled. */
  askDropAction(documentPath: string, count: number): Promise<DropAction | null>;
  currentDocument(): string | null;
  documentData(path: string): DocumentData | undefined;
  layoutOperationRunning(): boolean;
  acceptResourceDrop(paths: readonly string[], documentPath: string, action: DropAction): Promise<unknown>;
  /** The overlay's status text, or null to hide it. */
  showOverlay(status: string | null): void;
  /** Told while the dropped files are being added: layout operations wait for it. */
  setAdding?(adding: boolean): void;
  setResources(path: string, resources: DocumentData["resources"]): void;
  /** Saves chat drafts and documents. */
  saveAll(): Promise<void>;
  /** Records the Undo entry with its toast. */
  recordUndo(entry: ResourceAddEntry, message: string): void;
  /** Runs a change whose Undo entry is recorded at its end; Undo meanwhile waits for it. */
  recording(work: () => Promise<void>): Promise<void>;
  showErrorToast(text: string): void;
  now?(): Date;
}

interface DropReceipt {
  selections: PathSelection[];
  rejectedCount: number;
  rejectedReason?: string;
}

function receiptOf(answer: unknown): DropReceipt {
  const r = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
  const selections = (Array.isArray(r.selections) ? r.selections : []).filter(
    (s): s is PathSelection => typeof s?.path === "string" && (s.kind === "file" || s.kind === "directory"),
  );
  return {
    selections,
    rejectedCount: typeof r.rejectedCount === "number" ? r.rejectedCount : 0,
    rejectedReason: typeof r.rejectedReason === "string" && r.rejectedReason !== "" ? r.rejectedReason : undefined,
  };
}

export function attachedText(added: number, skipped: number, action: DropAction, addedFolder: boolean): string {
  let text = `Attached ${added} ${added === 1 ? "resource" : "resources"}`;
  if (skipped > 0) text += ` (${skipped} skipped)`;
  if (action !== "connect" && addedFolder) text += "; folders stay where they are";
  if (action !== "connect") text += "; Undo removes links only";
  return text;
}

/** Adds what the core accepted to the document's resources, saves, and records the Undo entry. */
async function addDropped(deps: ResourceDropDeps, paths: readonly string[], documentPath: string, action: DropAction): Promise<void> {
  deps.showOverlay(DROP_IN_PROGRESS);
  let receipt: DropReceipt;
  try {
    receipt = receiptOf(await deps.acceptResourceDrop(paths, documentPath, action));
  } finally {
    deps.showOverlay(null);
  }
  const data = deps.documentData(documentPath);
  if (!data) {
    deps.showErrorToast(DROP_DOCUMENT_CLOSED);
    return;
  }
  const merged = resourcesFromPaths(data.resources, receipt.selections, { createdAt: deps.now?.() ?? new Date() });
  if (merged.added.length === 0) {
    deps.showErrorToast(
      receipt.rejectedReason ?? (merged.duplicateCount > 0 && receipt.rejectedCount === 0 ? DROP_ALL_DUPLICATES : DROP_NOTHING_ADDED),
    );
    return;
  }
  deps.setResources(documentPath, merged.resources as DocumentData["resources"]);
  await deps.saveAll();
  const skipped = merged.duplicateCount + receipt.rejectedCount;
  deps.recordUndo(
    { type: "resourceAdd", undoId: newUndoId("resource-add"), filePath: documentPath, resourceIds: merged.added.map((resource) => resource.id) },
    attachedText(merged.added.length, skipped, action, merged.added.some((r) => r.type === "folder")),
  );
  if (receipt.rejectedReason) deps.showErrorToast(receipt.rejectedReason);
}

/** One drop at a time, and none while a layout operation runs. */
export function createResourceDrop(deps: ResourceDropDeps): (paths: readonly string[]) => Promise<void> {
  let busy = false;
  return async (paths) => {
    if (busy || deps.layoutOperationRunning()) return;
    const documentPath = deps.currentDocument();
    if (documentPath === null) return;
    busy = true;
    try {
      const preset = deps.resourceDropDefault();
      const action = preset === "ask" ? await deps.askDropAction(documentPath, paths.length) : preset;
      if (action === null) return;
      if (!deps.documentData(documentPath) || deps.layoutOperationRunning()) {
        deps.showErrorToast(DROP_DESTINATION_CHANGED);
        return;
      }
      deps.setAdding?.(true);
      // The entry comes after the core's work and the save: a Ctrl+Z meanwhile is meant for this drop.
      await deps.recording(() => addDropped(deps, paths, documentPath, action));
    } catch (error) {
      deps.showErrorToast(asNativeError(error, "add resources").message);
    } finally {
      busy = false;
      deps.setAdding?.(false);
    }
  };
}
