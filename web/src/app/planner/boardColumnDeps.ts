// What putting documents on board columns needs of the frame: the layout's
// moves and new Folders, unique new documents, the tree and the Today panel.
import { createUniqueDocument, placeNewDocument } from "../../stores/activation";
import type { BoardOperations } from "../../stores/boards/boardOperations";
import type { FrameData } from "../applyLoadedState";
import type { FrameController } from "../frameController";
import type { BoardColumnDeps } from "./boardColumnFiles";

export function boardColumnDeps(frame: FrameController, boards: BoardOperations): BoardColumnDeps {
  const settings = () => frame.settings.get() as Record<string, unknown>;
  return {
    settings,
    updateSettings: (patch) => frame.updateSettings(patch),
    boards,
    activeFile: () => frame.documents.state.get().activeFile,
    showErrorToast: (text) => frame.showErrorToast(text),
    moveIntoFolder: (path, folderId, card) => frame.layout.moves.move([path], { kind: "folder", folderId }, { card }),
    createFolder: (name, projectIds) => frame.layout.lifecycle.createFolder(name, projectIds),
    createUnique: async (folder, name) => (await createUniqueDocument(frame.documents, (text) => frame.showErrorToast(text), folder, name))?.path ?? null,
    todayOpen: () => frame.view.get().todayOpen,
    addToToday: (path) => frame.today.drop([path]),
    placeNewDocument: (path, folder, group) => {
      const home = settings().homeFolder;
      const request = { surface: "files" as const, folder, fromShortcut: false, ...(group ? { group } : {}) };
      frame.updateSettings(placeNewDocument(settings(), request, path, typeof home === "string" && home !== "" ? home : null) as FrameData);
    },
  };
}
