// Locking a Markdown document and removing a lock, from the menus: the checks
// before the dialog, and the conversion itself, which saves first and hands
// the page the file under its new name.
import { createStateCell, type DocumentSet, type StateCell } from "../stores/activation";
import type { DocumentStore } from "../stores/documentStore";
import { PathOperations } from "../stores/pathOperations";
import { asNativeError, isLockedPath } from "../platform/native";
import { decode, isConversationFile } from "../model/documents";

export type LockRequest = { path: string; hasResourceFolder: boolean };

/** Lets the held writes of a document go again. */
export type Release = () => void;

type BarrierStore = Pick<DocumentStore, "beginExternalPathBarrier" | "flushExternalPathBarrier" | "releaseExternalPathBarrier">;

/**
 * Writes out what the page holds for `path` and holds its writes from then on: an autosave falling due
 * while the core converts the file would write the plain text back under the old name, or meet a file
 * already gone and keep it as a conflict copy.
 */
export async function holdPath(
  store: BarrierStore,
  flushQueued: (path: string) => Promise<void>,
  path: string,
  documents?: Pick<DocumentSet, "beginPathBarrier" | "endPathBarrier">,
): Promise<Release> {
  const token = store.beginExternalPathBarrier(path);
  // The document set's barrier too: automation refuses to change a document that is converting.
  const ownBarrier = documents?.beginPathBarrier(path) === true;
  const release = () => {
    store.releaseExternalPathBarrier(token);
    if (ownBarrier) documents!.endPathBarrier(path);
  };
  try {
    await store.flushExternalPathBarrier(token);
    await flushQueued(path);
  } catch (error) {
    release();
    throw error;
  }
  return release;
}

export interface LockedDocumentsDeps {
  currentPath(): string | null;
  saveCurrent(): Promise<void>;
  /** Writes what the page still holds for `path`, so its revision on disk is the last one, and holds its writes until released. */
  hold(path: string): Promise<Release>;
  readRevision(path: string): Promise<string>;
  /** The document's text as it is on disk. */
  readText(path: string): Promise<string>;
  lockFile(path: string, expectedRevision: string, destination: string): Promise<unknown>;
  removeLock(path: string, expectedRevision: string, destination: string): Promise<unknown>;
  hasResourceFolder(path: string): Promise<boolean>;
  /** Marks the conversion as the frame's own before it starts: the watcher reports the old file's deletion. */
  noteOwnMove(from: string, to: string): void;
  /** Every place that names `from` (the tree, Folders, planner, lists) names `to` instead. */
  remap(from: string, to: string): void;
  /** Drops what the page holds of a path that no longer names the document. */
  forget(path: string): void;
  activate(path: string): Promise<unknown>;
  /** Reads the document's data (title, metadata) again for the lists that show it. */
  reloadData(path: string): Promise<void>;
  lockNow(): Promise<void>;
  refreshStatus(): Promise<void>;
  lockedFilesLocked(): boolean;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
  /** Lets saves of `path` leave out the other keys it opens with. */
  dropOtherKeys(path: string): void;
  /** Saves the document at `path` again after a refused save. */
  saveAgain(path: string): Promise<void>;
  /** Puts the document at `path` back to its text on disk. */
  revert(path: string): Promise<void>;
  /** The file operations in flight, shared with renames and moves; its own without it. */
  pathOperations?: PathOperations;
}

const fileName = (path: string) => path.split("/").pop() ?? path;
export const lockedPathFor = (path: string) => path.replace(/\.(md|markdown)$/i, ".mdlock");
export const unlockedPathFor = (path: string) => path.replace(/\.mdlock$/i, ".md");

/** Why a document may not be locked, or nothing; its text, once read, tells more. */
export function lockRefusal(path: string, text?: string): string | undefined {
  if (path.split("/").slice(0, -1).includes("Conversations")) return "Chat transcripts can't be locked.";
  if (path.includes("/Designs/")) return "Designs can't be locked.";
  if (fileName(path) === "Tracker.md") return "Tracker.md can't be locked.";
  if (text === undefined) return undefined;
  // Each of these is read by something locking would shut out.
  if (isConversationFile(text)) return "Chat transcripts can't be locked.";
  const { metadata } = decode(text);
  const name = fileName(path);
  if (metadata.cloud) return `“${name}” is linked to Velmar Cloud. Unlink it first.`;
  if (metadata.social) return `“${name}” is a Socials post and can't be locked.`;
  if ((metadata.conversations ?? []).length > 0) return `“${name}” has AI chats and can't be locked.`;
  return undefined;
}

export class LockedDocuments {
  /** The document the lock dialog is open for. */
  readonly dialog: StateCell<LockRequest | null> = createStateCell<LockRequest | null>(null);
  readonly #pathOperations: PathOperations;
  /** A locked document that also opens with other keys, whose edits wait to be saved for this computer only. */
  readonly otherKeys: StateCell<string | null> = createStateCell<string | null>(null);

  constructor(private readonly deps: LockedDocumentsDeps) {
    this.#pathOperations = deps.pathOperations ?? new PathOperations();
  }

  askAboutOtherKeys(path: string): void {
    this.otherKeys.update(() => path);
  }

  /** The user's answer: save for this computer only (true), or undo the edits (false). */
  async answerOtherKeys(keep: boolean): Promise<void> {
    const path = this.otherKeys.get();
    if (path === null) return;
    this.otherKeys.update(() => null);
    try {
      if (keep) {
        this.deps.dropOtherKeys(path);
        await this.deps.saveAgain(path);
      } else {
        await this.deps.revert(path);
      }
    } catch (error) {
      this.deps.showErrorToast(asNativeError(error).message);
    }
  }

  async requestLock(path: string): Promise<void> {
    if (!/\.(md|markdown)$/i.test(path)) return;
    let text: string;
    try {
      text = await this.deps.readText(path);
    } catch (error) {
      return this.deps.showErrorToast(asNativeError(error, "read the file").message);
    }
    const refusal = lockRefusal(path, text);
    if (refusal) return this.deps.showErrorToast(refusal);
    await this.deps.refreshStatus();
    const hasResourceFolder = await this.deps.hasResourceFolder(path).catch(() => false);
    this.dialog.update(() => ({ path, hasResourceFolder }));
  }

  /** The dialog's lock: true once the document is locked (and locked files with it). */
  async lock(path: string): Promise<boolean> {
    const done = await this.#convert(path, lockedPathFor(path), "Lock file", (p, r, t) => this.deps.lockFile(p, r, t), () => this.deps.lockNow());
    if (done) this.dialog.update(() => null);
    return done;
  }

  async removeLock(path: string): Promise<void> {
    if (this.deps.lockedFilesLocked()) return this.deps.showErrorToast("Unlock your locked files first.");
    await this.#convert(path, unlockedPathFor(path), "Remove lock", (p, r, t) => this.deps.removeLock(p, r, t));
  }

  async #convert(
    path: string,
    target: string,
    label: string,
    run: (path: string, revision: string, target: string) => Promise<unknown>,
    followUp?: () => Promise<void>,
  ): Promise<boolean> {
    // A rename, a move or another lock change of the path runs first; this one is dropped.
    const releasePath = this.#pathOperations.take("relocation", path);
    if (releasePath === null) return false;
    let newPath: string;
    let wasCurrent: boolean;
    try {
      wasCurrent = this.deps.currentPath() === path;
      if (wasCurrent) await this.deps.saveCurrent();
      const release = await this.deps.hold(path);
      try {
        const revision = await this.deps.readRevision(path);
        this.deps.noteOwnMove(path, target);
        const answer = (await run(path, revision, target)) as { path?: unknown } | null;
        newPath = typeof answer?.path === "string" ? answer.path : target;
        this.deps.remap(path, newPath);
        // Dropped before the writes are let go: nothing held may reach the disk under either name.
        this.deps.forget(path);
        this.deps.forget(newPath);
      } finally {
        release();
      }
    } catch (error) {
      this.deps.showErrorToast(`Couldn't ${label.toLowerCase()}. ${asNativeError(error, label.toLowerCase()).message}`);
      return false;
    } finally {
      releasePath();
    }
    // The conversion is done whatever happens next: the document opens under its new name, or the
    // lists read it again (a locked one stays unread while locked files are locked).
    const reopen = wasCurrent ? this.deps.activate(newPath) : isLockedPath(newPath) && this.deps.lockedFilesLocked() ? null : this.deps.reloadData(newPath);
    await reopen?.catch((error: unknown) => this.deps.log(`${label}: reopening ${newPath} failed`, error));
    if (followUp) await followUp().catch((error: unknown) => this.deps.log(`${label}: follow-up failed`, error));
    return true;
  }
}
