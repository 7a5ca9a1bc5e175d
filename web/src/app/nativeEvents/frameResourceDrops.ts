// Files dragged in from the system, wired to the frame: the region they would
// land in, the drop dialog, the "Adding resources…" overlay, and the flag that
// keeps layout operations waiting while the files are being added.
import { createStateCell, type DocumentData, type DocumentSet, type StateCell } from "../../stores/activation";
import type { HistoryEntry } from "../../stores/history";
import type { DragDropEvent } from "../../platform/shell";
import { createAsker, type Asker } from "../layoutOperations/asking";
import { startFileDrops } from "./fileDrops";
import { createResourceDrop, type DropAction, type DropDefault } from "./resourceDrop";
import type { DropTarget, DropTrackerDeps } from "./dropTarget";

export interface ResourceDropFrame {
  client: {
    onDragDrop(handler: (event: DragDropEvent) => void): Promise<() => unknown>;
    acceptResourceDrop(paths: readonly string[], documentPath: string, action: DropAction): Promise<unknown>;
  };
  settings: StateCell<Record<string, unknown>>;
  documents: Pick<DocumentSet, "state" | "updateFileData">;
  /** Set while a layout operation runs; `resourceDrop` is set here while files are added. */
  layout: { running: StateCell<boolean>; resourceDrop: StateCell<boolean> };
  inRepair(): boolean;
  /** Saves chat drafts and documents. */
  saveAll(): Promise<void>;
  recordUndo(entry: HistoryEntry, message: string): void;
  /** Holds Undo back while a change whose entry comes at its end is under way. */
  recording(work: () => Promise<void>): Promise<void>;
  showErrorToast(text: string): void;
}

export interface FrameResourceDrops {
  /** The region the dragged files would land in. */
  target: StateCell<DropTarget | null>;
  /** The overlay's status text while the core adds the files. */
  overlay: StateCell<string | null>;
  /** The drop dialog: which document, how many items. */
  choosing: Asker<{ documentPath: string; count: number }, DropAction | null>;
  /** Subscribes to the shell's drag events; the returned function stops. */
  start(): () => void;
}

const DROP_DEFAULTS: readonly DropDefault[] = ["ask", "connect", "copy", "move"];

export function createFrameResourceDrops(frame: ResourceDropFrame, tracking: Pick<DropTrackerDeps, "targetAt" | "devicePixelRatio"> = {}): FrameResourceDrops {
  const target = createStateCell<DropTarget | null>(null);
  const overlay = createStateCell<string | null>(null);
  const choosing = createAsker<{ documentPath: string; count: number }, DropAction | null>();
  const currentDocument = () => frame.documents.state.get().activeFile;
  const drop = createResourceDrop({
    resourceDropDefault: () => {
      const preset = frame.settings.get().resourceDropDefault;
      return DROP_DEFAULTS.includes(preset as DropDefault) ? (preset as DropDefault) : "ask";
    },
    askDropAction: (documentPath, count) => choosing.ask({ documentPath, count }),
    currentDocument,
    documentData: (path) => frame.documents.state.get().fileDataMap[path],
    layoutOperationRunning: () => frame.layout.running.get(),
    acceptResourceDrop: (paths, documentPath, action) => frame.client.acceptResourceDrop(paths, documentPath, action),
    showOverlay: (status) => overlay.update(() => status),
    setAdding: (adding) => frame.layout.resourceDrop.update(() => adding),
    setResources: (path, resources: DocumentData["resources"]) => frame.documents.updateFileData(path, { resources }),
    saveAll: () => frame.saveAll(),
    recordUndo: (entry, message) => frame.recordUndo(entry, message),
    recording: (work) => frame.recording(work),
    showErrorToast: (text) => frame.showErrorToast(text),
  });
  const start = () =>
    startFileDrops({
      ...tracking,
      onDragDrop: (handler) => frame.client.onDragDrop(handler),
      showErrorToast: (text) => frame.showErrorToast(text),
      inRepair: () => frame.inRepair(),
      hasCurrentDocument: () => currentDocument() !== null,
      regions: () => {
        const s = frame.settings.get();
        return {
          editorShown: (s.appMode ?? "editor") === "editor",
          leftSidebarShown: s.showLeftSidebar !== false,
          rightPanelShown: s.showRightPanel !== false,
          focusMode: s.focusMode === true,
        };
      },
      setTarget: (next) => target.update(() => next),
      drop: (paths) => void drop(paths),
    });
  return { target, overlay, choosing, start };
}
