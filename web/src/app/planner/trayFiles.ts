// A new document made from the planner's Inbox or Backlog module: a unique
// name in the tray folder of the library, which is created (and shown in the
// file tree) when missing.
import type { FileTreeNode } from "../../model/appState/types";
import { joinPath } from "../../platform/paths";
import { createUniqueDocument, placeNewDocument } from "../../stores/activation";
import type { PlannerTray } from "../../views/planner";
import type { FrameController } from "../frameController";
import type { FrameData } from "../applyLoadedState";

type TrayFrame = Pick<FrameController, "settings" | "updateSettings" | "showErrorToast" | "client" | "documents">;

/** The tree with the tray folder under the library folder, when it is not there yet. */
export function withTrayFolder(tree: readonly FileTreeNode[], library: string, folder: string, name: string): FileTreeNode[] {
  const node: FileTreeNode = { name, path: folder, type: "folder", expanded: false, children: [] };
  const holds = (nodes: readonly FileTreeNode[]) => nodes.some((child) => child.path === folder);
  const root = tree.find((child) => child.type === "folder" && child.path === library);
  if (root) return holds(root.children ?? []) ? [...tree] : tree.map((child) => (child === root ? { ...root, children: [...(root.children ?? []), node] } : child));
  return holds(tree) ? [...tree] : [...tree, node];
}

/** Creates the document; answers whether it was made (a failure has been shown). */
export async function createTrayFile(frame: TrayFrame, tray: PlannerTray, name: string): Promise<boolean> {
  const home = frame.settings.get().homeFolder;
  if (typeof home !== "string" || home === "") {
    frame.showErrorToast(`Choose a Velmar folder before adding ${tray} files.`);
    return false;
  }
  const folder = joinPath(home, tray);
  try {
    if ((await frame.client.pathExists(folder)) !== true) await frame.client.createDirectory(folder);
    const created = await createUniqueDocument(frame.documents, (text) => frame.showErrorToast(text), folder, name);
    if (!created) return false;
    const data = frame.settings.get();
    const tree = withTrayFolder(Array.isArray(data.fileTree) ? (data.fileTree as FileTreeNode[]) : [], home, folder, tray);
    frame.updateSettings({ fileTree: tree, ...placeNewDocument({ ...data, fileTree: tree }, { surface: "files", folder, fromShortcut: false }, created.path, home) } as FrameData);
    return true;
  } catch (error) {
    console.error(`Failed to create the ${tray} file:`, error);
    frame.showErrorToast(`Couldn't create the ${tray} file.`);
    return false;
  }
}
