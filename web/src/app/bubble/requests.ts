// What the page does when the bubble asks for a view or a new document.
import type { FileTreeNode, PlannerModuleRecord } from "../../model/appState/types";
import { INBOX_FOLDER } from "../../model/projectLayout";
import { trayFolder } from "../../model/trays/inbox";
import type { CreatedDocument, NewFileRequest } from "../../stores/activation";
import { placeNewDocument } from "../../stores/activation";
import { FolderDirectoryUnavailable } from "../layoutOperations/folderDirectory";
import { withTrayFolder } from "../planner/trayFiles";

export const BUBBLE_NO_LIBRARY = "Choose a Velmar folder before adding files.";
export const BUBBLE_NO_FOLDER = "That Project or Folder isn't available.";
export const BUBBLE_CREATE_FAILED = "Couldn't create the file.";
export const BUBBLE_UNTITLED = "Untitled";

type State = Record<string, unknown>;

export interface BubbleRequestDeps {
  state(): State;
  update(patch: State): void;
  showErrorToast(text: string): void;
  switchMode(mode: "planner" | "browser" | "editor"): void;
  openAiChat(): void;
  now(): number;
  /** The Folder's directory, made sure to exist; rejects with FolderDirectoryUnavailable once the page has said why. */
  ensureFolderDirectory(groupId: string): Promise<string>;
  pathExists(path: string): Promise<boolean>;
  createDirectory(path: string): Promise<unknown>;
  /** A document under a free name in `folder`; opened (made current) only when asked. */
  createUnique(folder: string, name: string, open: boolean): Promise<CreatedDocument | null>;
  /** Puts the caret at the end of the document's editor once it shows. */
  focusEnd(path: string): void;
}

const record = (payload: unknown): Record<string, unknown> => (typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>) : {});
const id = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export function handleBubbleOpenView(deps: BubbleRequestDeps, payload: unknown): void {
  const view = record(payload).view;
  if (view === "planner" || view === "browser") deps.switchMode(view);
  else if (view === "ai") deps.openAiChat();
  else if (view === "inbox") {
    const modules = list<PlannerModuleRecord>(deps.state().plannerModules);
    if (!modules.some((module) => module?.kind === "inbox")) deps.update({ plannerModules: [...modules, { id: `inbox-${deps.now()}`, kind: "inbox" }] });
    deps.switchMode("planner");
  }
}

interface Destination {
  folder: string;
  group?: { id: string; index: number };
  /** The Inbox folder, shown in the tree when it was missing. */
  inbox: boolean;
}

async function destination(deps: BubbleRequestDeps, library: string, projectId: string | null, groupId: string | null): Promise<Destination | null> {
  const state = deps.state();
  const group = groupId ? list<{ id: string; filePaths?: string[] }>(state.fileGroups).find((g) => g?.id === groupId) : undefined;
  if (group) {
    const folder = await deps.ensureFolderDirectory(group.id);
    return folder ? { folder, group: { id: group.id, index: group.filePaths?.length ?? 0 }, inbox: false } : null;
  }
  if (projectId) {
    // A Project chosen in the bubble that is gone, or has no folder, must not
    // quietly send the note to the Inbox.
    const project = list<{ id: string; folderPath?: unknown }>(state.projects).find((p) => p?.id === projectId);
    return typeof project?.folderPath === "string" && project.folderPath !== "" ? { folder: project.folderPath, inbox: false } : null;
  }
  const inbox = trayFolder(library, "Inbox");
  if ((await deps.pathExists(inbox)) !== true) await deps.createDirectory(inbox);
  return { folder: inbox, inbox: true };
}

/** Creates the document the bubble's quick capture asked for; answers its path, or null. */
export async function handleBubbleCreateFile(deps: BubbleRequestDeps, payload: unknown): Promise<string | null> {
  const request = record(payload);
  if (typeof request.name !== "string") return null;
  const library = deps.state().homeFolder;
  if (typeof library !== "string" || library === "") {
    deps.showErrorToast(BUBBLE_NO_LIBRARY);
    return null;
  }
  const open = request.open !== false;
  try {
    const target = await destination(deps, library, id(request.projectId), id(request.groupId));
    if (!target) {
      deps.showErrorToast(BUBBLE_NO_FOLDER);
      return null;
    }
    const created = await deps.createUnique(target.folder, request.name.trim() || BUBBLE_UNTITLED, open);
    if (!created) return null;
    const state = deps.state();
    const tree = target.inbox ? withTrayFolder(list<FileTreeNode>(state.fileTree), library, target.folder, INBOX_FOLDER) : state.fileTree;
    const placed: NewFileRequest = { surface: target.group ? "groups" : "files", folder: target.folder, fromShortcut: false, group: target.group };
    deps.update({ ...(target.inbox ? { fileTree: tree } : {}), ...placeNewDocument({ ...state, fileTree: tree }, placed, created.path, library) });
    if (open && created.current) {
      deps.switchMode("editor");
      deps.focusEnd(created.path);
    }
    return created.path;
  } catch (error) {
    // The Folder's own check has already said why.
    if (error instanceof FolderDirectoryUnavailable) return null;
    console.error("Failed to create the bubble's file:", error);
    deps.showErrorToast(BUBBLE_CREATE_FAILED);
    return null;
  }
}
