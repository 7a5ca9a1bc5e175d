// The page's side of the locked-files unlock session: activity keeps it
// open (a touch at most every 30 s), inactivity for the chosen minutes locks
// it, and the chosen minutes reach the core whenever they change.
import type { DocumentSnapshot } from "../stores/documentStore";

export const TOUCH_EVERY_MS = 30_000;
export const IDLE_CHECK_EVERY_MS = 10_000;

export interface LockedFilesSessionDeps {
  unlocked(): boolean;
  /** The saved choice: 0 means no inactivity lock. */
  autoLockMinutes(): number;
  subscribeAutoLockMinutes(listener: () => void): () => void;
  touch(): Promise<unknown>;
  setAutoLock(minutes: number | null): Promise<unknown>;
  lockNow(): Promise<void>;
  refreshStatus(): Promise<void>;
  /** Key presses, pointer presses and wheel turns anywhere in the page. */
  onActivity(listener: () => void): () => void;
  every(ms: number, run: () => void): () => void;
  now(): number;
  log(message: string, error: unknown): void;
}

export function startLockedFilesSession(deps: LockedFilesSessionDeps): () => void {
  let lastActivity = deps.now();
  let lastTouch = -Infinity;
  let minutes = deps.autoLockMinutes();

  const send = () => deps.setAutoLock(minutes > 0 ? minutes : null).catch((error) => deps.log("Setting the auto-lock failed:", error));
  void send();

  const stopActivity = deps.onActivity(() => {
    if (!deps.unlocked()) return;
    lastActivity = deps.now();
    if (lastActivity - lastTouch < TOUCH_EVERY_MS) return;
    lastTouch = lastActivity;
    deps.touch().then(
      (still) => (still === false ? deps.refreshStatus() : undefined),
      (error) => deps.log("Locked-files touch failed:", error),
    );
  });
  let seenLocked = !deps.unlocked();
  const stopTimer = deps.every(IDLE_CHECK_EVERY_MS, () => {
    if (!deps.unlocked()) {
      seenLocked = true;
      return;
    }
    // Unlocking is the user's doing: the quiet time starts there, not before the locked spell.
    if (seenLocked) {
      seenLocked = false;
      lastActivity = deps.now();
    }
    if (minutes <= 0) return;
    if (deps.now() - lastActivity >= minutes * 60_000) void deps.lockNow();
  });
  const stopSetting = deps.subscribeAutoLockMinutes(() => {
    const next = deps.autoLockMinutes();
    if (next === minutes) return;
    minutes = next;
    void send();
  });
  return () => {
    stopActivity();
    stopTimer();
    stopSetting();
  };
}

export interface SaveLockedDocumentsDeps {
  /** Puts the editor's text of the open document into the store and saves it. */
  saveCurrent(): Promise<void>;
  /** The documents the page holds. */
  loaded(): readonly { id: string; path: string }[];
  isLocked(path: string): boolean;
  flush(id: string): Promise<void>;
  log(message: string, error: unknown): void;
}

/**
 * Saves every loaded locked document before the session locks, the open one
 * and the others alike: once locked, their text leaves the page and edits
 * not yet on disk could not be written any more. A failure is logged and the
 * others are still saved.
 */
export async function saveLockedDocuments(deps: SaveLockedDocumentsDeps): Promise<void> {
  const failed = (error: unknown) => deps.log("Saving locked documents before locking failed:", error);
  await deps.saveCurrent().catch(failed);
  const locked = deps.loaded().filter((doc) => deps.isLocked(doc.path));
  await Promise.all(locked.map((doc) => deps.flush(doc.id).catch(failed)));
}

export interface WithholdLockedDocumentsDeps extends SaveLockedDocumentsDeps {
  /** Shows the PIN pad in place of the open document when it is a locked one; its text stays to be saved. */
  putCurrentBehindPad(): void;
  locked(): boolean;
  /** The names of the locked documents whose edits are still not written. */
  unsavedNames(): string[];
  /** Everything the page holds of the document at `path`. */
  drop(path: string): void;
  showErrorToast(text: string): void;
}

/**
 * Locked files have just locked, perhaps without this page asking (idleness,
 * the screen, another window): the open locked document goes behind the pad
 * at once, every loaded locked document is still saved (the core takes an
 * edit to an existing locked file while locked, encrypted), and only then
 * does their text leave the page. What could not be saved is named.
 */
export async function withholdLockedDocuments(deps: WithholdLockedDocumentsDeps): Promise<void> {
  deps.putCurrentBehindPad();
  await saveLockedDocuments(deps);
  // Unlocked again meanwhile: the documents stay, and the pending one opens.
  if (!deps.locked()) return;
  const unsaved = deps.unsavedNames();
  for (const doc of deps.loaded()) if (deps.isLocked(doc.path)) deps.drop(doc.path);
  // Dropping the open document forgot that it waits behind the pad.
  deps.putCurrentBehindPad();
  if (unsaved.length > 0) deps.showErrorToast(`Locked before the last changes to ${unsaved.join(", ")} could be saved.`);
}

/** The editor's text of the open document, which reaches the store only when it is saved. */
export interface EditorText {
  path: string | null;
  content: string;
}

/**
 * The names of the locked documents whose edits the lock takes away unsaved:
 * those the store has not written, and the open one when the editor holds
 * text the store has not taken yet. Nothing may go without the user being told.
 */
export function unsavedLockedNames(
  loaded: readonly Pick<DocumentSnapshot, "path" | "name" | "body" | "localVersion" | "persistedVersion">[],
  isLocked: (path: string) => boolean,
  editor: EditorText,
): string[] {
  return loaded
    .filter((doc) => isLocked(doc.path))
    .filter((doc) => doc.localVersion !== doc.persistedVersion || (doc.path === editor.path && doc.body !== editor.content))
    .map((doc) => doc.name);
}
