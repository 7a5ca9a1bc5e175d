// The everyday file operations of the menus, carried out on the frame's
// documents and saved state.
import type { MenuActions } from "../../views/contextMenus";
import { createUniqueDocument } from "../../stores/activation";
import type { FrameController } from "../frameController";
import { duplicateDocument } from "./duplicate";
import { addToInbox, removeFromInbox, type InboxDeps } from "./inbox";

export function fileOperationMenuActions(frame: FrameController): Pick<MenuActions, "duplicate" | "addToInbox" | "removeFromInbox"> {
  const showErrorToast = (text: string) => frame.showErrorToast(text);
  const inbox: InboxDeps = {
    settings: () => frame.settings.get(),
    updateSettings: (patch) => frame.updateSettings(patch),
    record: (entry, message) => frame.history.record(entry, message),
    moveToFolder: (path, folder) => frame.sidebar.moveToFolder(path, folder),
    now: () => Date.now(),
  };
  return {
    addToInbox: async (paths) => addToInbox(inbox, paths),
    removeFromInbox: (paths) => removeFromInbox(inbox, paths),
    duplicate: async (path, folderId) => {
      await duplicateDocument(
        {
          saveAndFlush: async (source) => {
            await frame.documents.saveCurrentFileSilent();
            const id = frame.store.findIdByPath(source);
            if (id !== undefined) await frame.store.flush(id);
            await frame.queue.flushPath(source);
          },
          readText: async (source) => (await frame.client.readTextSnapshot(source)).text,
          settings: () => frame.settings.get(),
          updateSettings: (patch) => frame.updateSettings(patch),
          createUnique: (folder, name, text) => createUniqueDocument(frame.documents, showErrorToast, folder, name, text),
          copyConversations: (source, copy) => frame.client.duplicateConversationCompanion(source, copy),
          startRename: (copy) => frame.sidebar.startRename(copy),
          newId: () => crypto.randomUUID(),
          showErrorToast,
        },
        path,
        folderId,
      );
    },
  };
}
