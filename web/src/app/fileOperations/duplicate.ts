// Duplicating a document of a Folder: the copy lies beside it as
// "{stem} copy{extension}" (numbered while taken), carries its text and
// metadata (a Socials post as a new draft, a cloud link under a new id that
// remembers the old one), its AI conversations, and follows it in the tree
// and the Folder; its name is then edited in place.
import { decode, encode, type DocumentMetadata } from "../../model/documents";
import { insertAfter } from "../../model/libraryTree";
import type { FileTreeNode } from "../../model/appState";
import type { SocialPost } from "../../model/documents/types";
import { asNativeError, entryNameProblem } from "../../platform/native";
import { basename, isSameOrUnder, parentPath } from "../../platform/paths";

type Settings = Record<string, unknown>;

export interface DuplicateDeps {
  /** Saves the open document and writes out every pending edit of `path`. */
  saveAndFlush(path: string): Promise<void>;
  readText(path: string): Promise<string>;
  settings(): Settings;
  updateSettings(patch: Settings): void;
  /** Creates and opens a document under `wantedName` in `folder`, numbering it while taken. */
  createUnique(folder: string, wantedName: string, text: string): Promise<{ path: string } | null>;
  copyConversations(source: string, copy: string): Promise<unknown>;
  startRename(path: string): void;
  newId(): string;
  showErrorToast(text: string): void;
}

export const SOURCE_LEFT_FOLDER = "The source file moved or left this Folder. Try again from its current location.";

const MARKDOWN_EXTENSION = /\.(md|markdown)$/i;

/** The first name tried for a copy of `fileName`. */
export function copyName(fileName: string): string {
  const extension = MARKDOWN_EXTENSION.exec(fileName)?.[0] ?? "";
  return `${fileName.slice(0, fileName.length - extension.length)} copy${extension}`;
}

/** The copy's metadata: a Socials post starts again as a draft, a cloud link gets a new id and remembers the old one. */
export function copyMetadata(metadata: DocumentMetadata, newId: string): DocumentMetadata {
  const copy: DocumentMetadata = { ...metadata };
  delete (copy as unknown as Record<string, unknown>).filePath;
  if (metadata.social) copy.social = { status: "draft", targets: metadata.social.targets };
  if (metadata.cloud) copy.cloud = { id: newId, workspace: metadata.cloud.workspace, forkedFrom: metadata.cloud.id };
  return copy;
}

interface FolderRecord { id?: unknown; folderPath?: unknown; filePaths?: unknown }
const foldersIn = (settings: Settings): FolderRecord[] =>
  Array.isArray(settings.fileGroups) ? (settings.fileGroups as FolderRecord[]) : [];
const listed = (folder: FolderRecord): string[] =>
  Array.isArray(folder.filePaths) ? folder.filePaths.filter((p): p is string => typeof p === "string") : [];

function folderHolds(folder: FolderRecord | undefined, path: string): boolean {
  if (!folder) return false;
  return listed(folder).includes(path) || (typeof folder.folderPath === "string" && folder.folderPath !== "" && isSameOrUnder(path, folder.folderPath));
}

/** The settings with the copy placed right after its source in the tree and the Folder, and listed in Socials for a post. */
export function placeCopy(settings: Settings, folderId: string, source: string, copy: string, isPost: boolean): Settings {
  const tree = (settings.fileTree ?? []) as FileTreeNode[];
  const patch: Settings = { fileTree: insertAfter(tree, source, { name: basename(copy), path: copy, type: "file" }) };
  patch.fileGroups = foldersIn(settings).map((folder) => {
    const paths = listed(folder);
    if (folder.id !== folderId || !paths.includes(source) || paths.includes(copy)) return folder;
    const at = paths.indexOf(source) + 1;
    return { ...folder, filePaths: [...paths.slice(0, at), copy, ...paths.slice(at)] };
  });
  // The Socials list is kept sorted, as everything that reads it expects.
  const socials = Array.isArray(settings.socialsFilePaths) ? (settings.socialsFilePaths as unknown[]).filter((p): p is string => typeof p === "string") : [];
  if (isPost && !socials.includes(copy)) patch.socialsFilePaths = [...socials, copy].sort();
  return patch;
}

const after = (paths: unknown, source: string, copy: string): unknown => {
  if (!Array.isArray(paths) || !paths.includes(source) || paths.includes(copy)) return paths;
  const at = paths.indexOf(source) + 1;
  return [...paths.slice(0, at), copy, ...paths.slice(at)];
};

/** The Projects with the copy listed right after its source wherever a Project lists the source itself. */
export function placeCopyInProjects(settings: Settings, source: string, copy: string): Settings {
  if (!Array.isArray(settings.projects)) return {};
  const projects = (settings.projects as Record<string, unknown>[]).map((project) => {
    const filePaths = after(project.filePaths, source, copy);
    const links = project.links as Record<string, unknown> | undefined;
    const linked = links && typeof links === "object" ? after(links.filePaths, source, copy) : undefined;
    if (filePaths === project.filePaths && linked === links?.filePaths) return project;
    return { ...project, filePaths, ...(links && linked !== links.filePaths ? { links: { ...links, filePaths: linked } } : {}) };
  });
  return projects.some((project, index) => project !== (settings.projects as unknown[])[index]) ? { projects } : {};
}

const inFlight = new Set<string>();

/** Duplicates the document at `path` of the Folder `folderId`; one at a time per document. */
export async function duplicateDocument(deps: DuplicateDeps, path: string, folderId: string): Promise<string | null> {
  if (inFlight.has(path)) return null;
  inFlight.add(path);
  try {
    await deps.saveAndFlush(path);
    const sourceText = await deps.readText(path);
    if (!folderHolds(foldersIn(deps.settings()).find((folder) => folder.id === folderId), path)) {
      deps.showErrorToast(SOURCE_LEFT_FOLDER);
      return null;
    }
    const source = decode(sourceText);
    const text = encode({ body: source.body, metadata: copyMetadata(source.metadata, deps.newId()) });
    const created = await deps.createUnique(parentPath(path), copyName(basename(path)), text);
    if (!created) return null;
    try {
      await deps.copyConversations(path, created.path);
    } catch (error) {
      deps.showErrorToast(`Copy created at ${created.path}, but its conversation history couldn't be copied. The source history is preserved. ${asNativeError(error, "copy the conversation history").message}`);
    }
    deps.updateSettings(placeCopy(deps.settings(), folderId, path, created.path, source.metadata.social !== undefined));
    deps.startRename(created.path);
    return created.path;
  } catch (error) {
    deps.showErrorToast(`Couldn't duplicate file. ${asNativeError(error, "duplicate the file").message}`);
    return null;
  } finally {
    inFlight.delete(path);
  }
}

export interface PostDuplicateDeps extends Pick<DuplicateDeps, "saveAndFlush" | "readText" | "settings" | "updateSettings" | "newId"> {
  /** Whether the folder holding the source is there to take the copy. */
  folderExists(folder: string): Promise<boolean>;
  /** Creates and opens a document under `wantedName` in `folder`; a refusal is told to `refuse`. */
  createUnique(folder: string, wantedName: string, text: string, refuse: (text: string) => void): Promise<{ path: string } | null>;
}

/** The post the composer shows: the file it is in and its record there. */
export interface ShownPost {
  path: string;
  record: SocialPost | null;
}

const INVALID_NAME = "Choose a valid file name.";

/**
 * A published post copied beside its source as an unscheduled draft with the
 * same text, media and accounts; fails with what went wrong. The composer's
 * post is checked first, then the file as saved must still be that post.
 */
export async function duplicatePost(deps: PostDuplicateDeps, shown: ShownPost | null, fileName: string): Promise<string> {
  if (!shown?.record) throw new Error("Open a published Socials file first.");
  if (shown.record.status !== "published") throw new Error("Only a published post can be duplicated from here.");
  if (fileName.trim() === "") throw new Error(INVALID_NAME);
  const nameProblem = entryNameProblem(fileName);
  if (nameProblem !== null) throw new Error(nameProblem);
  const { path } = shown;
  const folder = parentPath(path);
  if (!(await deps.folderExists(folder).catch(() => false))) throw new Error("The source file's folder is unavailable.");
  await deps.saveAndFlush(path);
  let saved: string;
  try {
    saved = await deps.readText(path);
  } catch (error) {
    throw new Error("The source file could not be read after saving.", { cause: error });
  }
  const source = decode(saved);
  // What is copied is the file as saved, so it must still hold the post the user chose to copy.
  const social = source.metadata.social;
  if (social?.status !== "published" || social.postId !== shown.record.postId) throw new Error("The post changed before it could be duplicated.");
  const metadata = copyMetadata(source.metadata, deps.newId());
  metadata.social = {
    status: "draft",
    targets: social.targets,
    ...(social.videoResourceId ? { videoResourceId: social.videoResourceId } : {}),
    ...(social.thumbnailResourceId ? { thumbnailResourceId: social.thumbnailResourceId } : {}),
  };
  let refusal: string | null = null;
  const created = await deps.createUnique(folder, fileName, encode({ body: source.body, metadata }), (text) => (refusal = text));
  if (!created) throw new Error(refusal ?? INVALID_NAME);
  const settings = deps.settings();
  const owner = foldersIn(settings).find((candidate) => folderHolds(candidate, path));
  deps.updateSettings({ ...placeCopy(settings, typeof owner?.id === "string" ? owner.id : "", path, created.path, true), ...placeCopyInProjects(settings, path, created.path) });
  return created.path;
}
