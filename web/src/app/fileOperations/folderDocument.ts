// A document made for one Folder from elsewhere (the Socials workspace): the
// Folder's directory is made sure to exist first, and the new document is
// shown under it in the tree and listed last in the Folder.
import type { CreatedDocument } from "../../stores/activation";
import { placeNewDocument } from "../../stores/activation";

type Settings = Record<string, unknown>;

export const FOLDER_UNAVAILABLE = "The folder is unavailable.";
const INVALID_NAME = "Choose a valid file name.";

export interface FolderDocumentDeps {
  /** The Folder's directory, made sure to exist; rejects when it cannot be used. */
  ensureFolderDirectory(folderId: string): Promise<string>;
  /** Creates and opens a document under a free name from `wantedName`; a refusal is told to `refuse`. */
  createUnique(folder: string, wantedName: string, text: string, refuse: (text: string) => void): Promise<CreatedDocument | null>;
  settings(): Settings;
  updateSettings(patch: Settings): void;
  library(): string | null;
}

/** Creates the document in the Folder and answers its path; fails with what stopped it. */
export async function createFolderDocument(deps: FolderDocumentDeps, folderId: string, title: string, text: string): Promise<string> {
  let directory: string;
  try {
    directory = await deps.ensureFolderDirectory(folderId);
  } catch (error) {
    throw new Error(FOLDER_UNAVAILABLE, { cause: error });
  }
  let refusal: string | null = null;
  const created = await deps.createUnique(directory, title, text, (reason) => (refusal = reason));
  if (!created) throw new Error(refusal ?? INVALID_NAME);
  const settings = deps.settings();
  const folders = Array.isArray(settings.fileGroups) ? (settings.fileGroups as { id?: unknown; filePaths?: unknown }[]) : [];
  const folder = folders.find((candidate) => candidate.id === folderId);
  const index = Array.isArray(folder?.filePaths) ? folder.filePaths.length : 0;
  deps.updateSettings({ ...placeNewDocument(settings, { surface: "groups", folder: directory, fromShortcut: false, group: { id: folderId, index } }, created.path, deps.library()) });
  return created.path;
}
