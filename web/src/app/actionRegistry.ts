// Actions that views and events call before the frame has built them: each
// name starts as a harmless no-op, so an early event does nothing instead of failing.
export const FRAME_ACTION_NAMES = [
  "showErrorToast", "dismissErrorToast", "adoptExternalMarker", "saveAppState", "runBackup", "applyPathRemap",
  "handleFileAccessError", "handleExternalDocumentChange", "handleNewFile", "getGroupNewFileTarget",
  "getProjectNewFileFolder", "moveFileToProject", "projectFilesDropTarget", "folderHoldingFile", "undoLatestEntry",
  "redoLatestEntry", "addFileToBoardColumn", "moveFileBetweenGroups", "mutatePlannerAssignments", "activateGroupFile",
  "reorderNext", "dropFileInPlanner", "moveFileToInbox", "moveFilesToInbox", "reorderInbox", "addToInbox",
  "snoozeInbox", "startFileMoveRun", "openAiChat",
] as const;

export type FrameActionName = (typeof FRAME_ACTION_NAMES)[number];
export type FrameAction = (...args: any[]) => unknown;

export interface ActionRegistry {
  /** Calls the action as currently bound (a no-op until it is built). */
  call(name: FrameActionName, ...args: unknown[]): unknown;
  /** Binds the action; the returned function restores the no-op if it is still this binding. */
  bind(name: FrameActionName, action: FrameAction): () => void;
  isBound(name: FrameActionName): boolean;
}

const noop: FrameAction = () => undefined;

export function createActionRegistry(): ActionRegistry {
  const actions = new Map<FrameActionName, FrameAction>(FRAME_ACTION_NAMES.map((name) => [name, noop]));
  return {
    call: (name, ...args) => (actions.get(name) ?? noop)(...args),
    bind(name, action) {
      actions.set(name, action);
      return () => {
        if (actions.get(name) === action) actions.set(name, noop);
      };
    },
    isBound: (name) => (actions.get(name) ?? noop) !== noop,
  };
}
