// The application's undo history: everything the user changes outside the
// editor's text, offered in the undo toast and undone by Ctrl+Z or the menu.
// How each kind is undone belongs to the module that owns its data: each
// plugs its handler in with `handle` (and its redo steps with `provide`).
import { canonicalJson } from "../../model/documents";
import { clearFileMoveRedo, finishFileMoveRun, loadFileMoveJournal, saveFileMoveJournal, startFileMoveReplay, type FileMoveJournal } from "../fileMoves";
import type { NoticeCenter } from "../notices";
import { loadCarriedHistory, saveCarriedHistory, type CarriedHistory } from "./acrossReloads";
import {
  REDO_CLEARING_TYPES, SIDE_PANEL_TYPES, outlivesReload, panelItemKind, renamedToast, sameHistoryEntry,
  type BoardConsolidationEntry, type EntryOf, type FileRelocationEntry, type FileRenameEntry, type GroupMoveEntry, type HistoryEntry, type HistoryEntryType,
  type PanelGroupsEntry, type PanelItemMoveEntry, type PanelTrashEntry,
} from "./entries";

export const HISTORY_LIMIT = 50;
const NOTHING_TO_UNDO = "Nothing to undo.";
const NOTHING_TO_REDO = "Nothing to redo.";
/** How long an undo or redo of the newest entry waits for a change still to be recorded; then it is dropped. */
export const PENDING_WAIT_MS = 15_000;

/** An item that left the document it was moved to cannot be moved back. */
export interface ItemGone {
  gone: true;
  documentName: string;
}
export type UndoOutcome = boolean | ItemGone;
export type RedoMoveOutcome = false | ItemGone | { moved: PanelItemMoveEntry; documentName: string };

type Maybe<T> = T | Promise<T>;

/** Undoes one entry of a kind; false leaves the entry where it is. */
export type UndoHandler<T extends HistoryEntryType> = (entry: EntryOf<T>) => Maybe<UndoOutcome>;

export interface HistoryPorts {
  undo: { [T in HistoryEntryType]?: UndoHandler<T> };
  /** A new move with the current Folders, boards and Projects as "previous" and the moves reversed. */
  invertGroupMove?(entry: GroupMoveEntry): GroupMoveEntry;
  redoPanelItemMove?(entry: PanelItemMoveEntry): Maybe<RedoMoveOutcome>;
  /** Applies `after` again when the items still equal `before`. */
  redoPanelGroups?(entry: PanelGroupsEntry): Maybe<boolean>;
  redoBoardConsolidation?(entry: BoardConsolidationEntry): Maybe<boolean>;
  /** Renames the document from `fromPath` to `toPath` again. */
  redoFileRename?(entry: FileRenameEntry): Maybe<boolean>;
  /** Runs the file-move journal's current run to its end. */
  runFileMoves?(): Promise<void>;
}

export type RedoPorts = Omit<HistoryPorts, "undo">;

export interface HistoryState {
  undo: readonly HistoryEntry[];
  redo: readonly HistoryEntry[];
}

export interface AppHistoryOptions {
  /** Session storage holding the file-move journal and the entries that outlive a reload. */
  storage?: Storage;
  now?: () => number;
}

const REDOABLE_AFTER_UNDO: ReadonlySet<HistoryEntryType> = new Set(["boardConsolidation", "panelGroups", "panelItemMove", "fileRename"]);

const isFileRelocation = (entry: HistoryEntry): entry is FileRelocationEntry => entry.type === "fileRelocation";

export class AppHistory {
  ports: HistoryPorts;
  readonly #notices: NoticeCenter<HistoryEntry>;
  readonly #storage: Storage | undefined;
  readonly #now: () => number;
  #state: HistoryState = { undo: [], redo: [] };
  #busy = false;
  /** Changes under way that will record an entry when they end. */
  #pending = 0;
  #settledWaiters: (() => void)[] = [];
  readonly #listeners = new Set<() => void>();
  /** Set once the entries of the last page are back: from then on the stacks are kept for the next one. */
  #carrying = false;
  /** The undo toast the next page shows again, when it offers an entry that outlives the reload. */
  #carriedToast: CarriedHistory["toast"] = null;

  constructor(notices: NoticeCenter<HistoryEntry>, ports: HistoryPorts = { undo: {} }, options: AppHistoryOptions = {}) {
    this.#notices = notices;
    this.ports = ports;
    this.#storage = options.storage;
    this.#now = options.now ?? Date.now;
    notices.onUndoPressed = (entry) => void this.undoEntry(entry);
  }

  getState = (): HistoryState => this.#state;

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  /** An undo or redo is under way; listeners hear when it starts and ends. */
  get running(): boolean {
    return this.#busy;
  }

  /** Plugs in how entries of one kind are undone; the returned function takes it out again. */
  handle<T extends HistoryEntryType>(type: T, handler: UndoHandler<T>): () => void {
    (this.ports.undo as Record<string, unknown>)[type] = handler;
    return () => {
      if (this.ports.undo[type] === handler) delete this.ports.undo[type];
    };
  }

  /** Plugs in redo and journal steps; the returned function takes out those still in place. */
  provide(ports: RedoPorts): () => void {
    Object.assign(this.ports, ports);
    return () => {
      for (const [name, port] of Object.entries(ports) as [keyof RedoPorts, unknown][]) if (this.ports[name] === port) delete this.ports[name];
    };
  }

  // ---- what makes an offered undo stale

  /** The user edited a document: an editor operation's toast for it no longer undoes the latest thing. */
  documentEdited(filePath: string): void {
    this.#notices.hideUndoToast((shown) => shown.type === "documentEdit" && shown.filePath === filePath);
  }

  /** The Next list changed: a toast for a change it no longer shows goes. */
  nextFilesChanged(current: unknown): void {
    const now = canonicalJson(current);
    this.#notices.hideUndoToast((shown) => shown.type === "nextFiles" && canonicalJson(shown.next) !== now);
  }

  /** Trash entries whose items all left the trash (restored or emptied) can no longer be undone. */
  dropStaleTrash(stillTrashed: (entry: PanelTrashEntry) => boolean): void {
    for (const entry of this.#state.undo) if (entry.type === "panelTrash" && !stillTrashed(entry)) this.dropEntry(entry);
  }

  /**
   * Takes back the entries the last page kept for this one (Project and
   * Folder renames, file moves, in their order) and shows again the toast it
   * offered; from now on the stacks are kept for the next page.
   */
  restoreAcrossReload(): void {
    const carried = loadCarriedHistory(this.#storage);
    this.#carrying = true;
    if (this.#state.undo.length === 0 && this.#state.redo.length === 0) this.#set({ undo: carried.undo, redo: carried.redo });
    const offered = carried.toast && this.#state.undo.find((entry) => (entry as { undoId?: string }).undoId === carried.toast!.undoId);
    if (offered) this.#notices.showUndoToast(carried.toast!.message, offered);
    // Shown once: a later reload does not offer it again.
    this.#save();
  }

  /**
   * A change that records its entry only when it ends (after a move or a save)
   * is under way: until the returned function is called, undo and redo of
   * the newest entry wait for it, or they would take back the change before.
   */
  pending(): () => void {
    this.#pending += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.#pending -= 1;
      if (this.#pending === 0) for (const wake of this.#settledWaiters.splice(0)) wake();
    };
  }

  /** Whether a change that records its entry when it ends is under way. */
  changePending(): boolean {
    return this.#pending > 0;
  }

  /** Runs a change that records its entry at its end, holding `pending` meanwhile. */
  async recording<T>(work: () => Promise<T>): Promise<T> {
    const release = this.pending();
    try {
      return await work();
    } finally {
      release();
    }
  }

  /** Records an entry, with an undo toast when a message is given. Editor operations only get the toast. */
  record(entry: HistoryEntry, toastMessage?: string): void {
    if (entry.type !== "documentEdit") {
      const stamped = this.#stamped(entry);
      const clearsRedo = REDO_CLEARING_TYPES.has(entry.type);
      // The journal's redo list goes with the stack, or its next sync would offer the stale move again.
      if (clearsRedo) this.#clearJournalRedo();
      this.#set({
        undo: [...this.#state.undo, stamped].slice(-HISTORY_LIMIT),
        redo: clearsRedo ? [] : this.#state.redo,
      });
      entry = stamped;
    }
    if (toastMessage !== undefined) this.#offer(entry, toastMessage);
  }

  /** Removes an entry that can no longer be undone from both stacks and hides its toast. */
  dropEntry(entry: HistoryEntry): void {
    this.#set({
      undo: this.#state.undo.filter((other) => !sameHistoryEntry(other, entry)),
      redo: this.#state.redo.filter((other) => !sameHistoryEntry(other, entry)),
    });
    this.hideToastFor(entry);
  }

  /**
   * The stacks as a reload would leave them, for a change applied without
   * one: the entries that outlive a reload stay, the others go with their toast.
   */
  keepOnlyAcrossReload(): void {
    this.#notices.hideUndoToast((shown) => !outlivesReload(shown));
    if ([...this.#state.undo, ...this.#state.redo].every(outlivesReload)) return;
    this.#set({ undo: this.#state.undo.filter(outlivesReload), redo: this.#state.redo.filter(outlivesReload) });
  }

  hideToastFor(entry: HistoryEntry): void {
    this.#notices.hideUndoToast((shown) => sameHistoryEntry(shown, entry));
    if (this.#carriedToast !== null && (entry as { undoId?: string }).undoId === this.#carriedToast.undoId) {
      this.#carriedToast = null;
      this.#save();
    }
  }

  /** Undoes the newest entry; with none, says so rather than doing nothing unseen. */
  undoLatestEntry(): Promise<boolean> {
    return this.#exclusive(async () => {
      if (this.#pending > 0 && !(await this.#settled())) return false;
      const entry = this.#state.undo.at(-1);
      if (entry) return this.#undoNow(entry);
      this.#notices.showErrorToast(NOTHING_TO_UNDO);
      return false;
    });
  }

  /** Undoes one entry, newest or not, as the toast's button does. */
  undoEntry(entry: HistoryEntry): Promise<boolean> {
    return this.#exclusive(() => this.#undoNow(entry));
  }

  async #undoNow(entry: HistoryEntry): Promise<boolean> {
    const inverse = entry.type === "groupMove" ? this.ports.invertGroupMove?.(entry) : undefined;
    const outcome = await this.#undoOne(entry);
    if (typeof outcome === "object") {
      this.dropEntry(entry);
      if (entry.type === "panelItemMove") {
        this.#notices.showErrorToast(`That ${panelItemKind(entry.area)} is no longer in ${outcome.documentName}, so its move can't be undone.`);
      }
      return false;
    }
    if (!outcome) return false;
    const redo = REDOABLE_AFTER_UNDO.has(entry.type) ? [this.#stamped(entry)] : inverse ? [inverse] : [];
    this.#set({
      undo: this.#state.undo.filter((other) => !sameHistoryEntry(other, entry)),
      redo: [...this.#state.redo, ...redo].slice(-HISTORY_LIMIT),
    });
    this.hideToastFor(entry);
    return true;
  }

  redoLatestEntry(): Promise<boolean> {
    return this.#exclusive(async () => {
      if (this.#pending > 0 && !(await this.#settled())) return false;
      const entry = this.#state.redo.at(-1);
      if (!entry) {
        this.#notices.showErrorToast(NOTHING_TO_REDO);
        return false;
      }
      switch (entry.type) {
        case "fileRelocation":
          return this.#replayJournal(entry, "redo");
        case "groupMove": {
          const inverse = this.ports.invertGroupMove?.(entry);
          if ((await this.#undoOne(entry)) !== true) return false;
          this.#takeOffRedo(entry);
          if (inverse) this.#pushUndo(inverse, "Redid move");
          return true;
        }
        case "panelItemMove": {
          const outcome = await this.ports.redoPanelItemMove?.(entry);
          if (!outcome) return false;
          this.#takeOffRedo(entry);
          const kind = panelItemKind(entry.area);
          if ("gone" in outcome) {
            this.#notices.showErrorToast(`That ${kind} is no longer in ${outcome.documentName}, so its move can't be redone.`);
            return false;
          }
          this.#pushUndo(outcome.moved, `Moved ${kind} to ${outcome.documentName} again`);
          return true;
        }
        case "panelGroups": {
          this.#takeOffRedo(entry);
          if (!(await this.ports.redoPanelGroups?.(entry))) return false;
          this.#pushUndo(entry, "Redid group change");
          return true;
        }
        case "fileRename": {
          if (!(await this.ports.redoFileRename?.(entry))) return false;
          this.#takeOffRedo(entry);
          this.#pushUndo(entry, renamedToast(entry));
          return true;
        }
        case "boardConsolidation": {
          if (!(await this.ports.redoBoardConsolidation?.(entry))) return false;
          this.#takeOffRedo(entry);
          this.#pushUndo(entry, "Reapplied legacy Board import");
          return true;
        }
        default:
          return false;
      }
    });
  }

  /**
   * Keeps the file-relocation entries in step with the journal's lists and
   * shows the toast the journal asks for.
   */
  syncWithJournal(journal: FileMoveJournal = loadFileMoveJournal(this.#storage)): void {
    const sync = (stack: readonly HistoryEntry[], ids: readonly string[]) => {
      const kept = stack.filter((entry) => !isFileRelocation(entry) || ids.includes(entry.undoId));
      const present = new Set(kept.filter(isFileRelocation).map((entry) => entry.undoId));
      const added = ids.filter((id) => !present.has(id)).map((undoId): FileRelocationEntry => ({ type: "fileRelocation", undoId }));
      return [...kept, ...added].slice(-HISTORY_LIMIT);
    };
    this.#set({ undo: sync(this.#state.undo, journal.undo.map((entry) => entry.id)), redo: sync(this.#state.redo, journal.redo.map((entry) => entry.id)) });
    if (journal.toast === null) return;
    // The undo toast offers only what can still be undone.
    const offered = journal.undo.find((entry) => entry.id === journal.toast);
    if (offered) this.#offer({ type: "fileRelocation", undoId: offered.id }, offered.message);
    saveFileMoveJournal({ ...journal, toast: null }, this.#storage);
  }

  async #undoOne(entry: HistoryEntry): Promise<UndoOutcome> {
    if (entry.type === "fileRelocation") return this.#replayJournal(entry, "undo");
    const handler = this.ports.undo[entry.type] as ((entry: HistoryEntry) => Maybe<UndoOutcome>) | undefined;
    if (!handler) {
      console.error("Undo is not available for this change:", entry.type);
      return false;
    }
    return handler(entry);
  }

  #clearJournalRedo(): void {
    const journal = loadFileMoveJournal(this.#storage);
    const cleared = clearFileMoveRedo(journal);
    if (cleared !== journal) saveFileMoveJournal(cleared, this.#storage);
  }

  /** Undo or redo of a file move goes through the journal, which survives the reloads of its run. */
  async #replayJournal(entry: FileRelocationEntry, direction: "undo" | "redo"): Promise<boolean> {
    const journal = loadFileMoveJournal(this.#storage);
    if (journal.run) return false;
    this.#set({ [direction]: this.#state[direction].filter((other) => !sameHistoryEntry(other, entry)) });
    const started = startFileMoveReplay(journal, direction, entry.undoId);
    if (started === journal) return true;
    saveFileMoveJournal(started, this.#storage);
    if (this.ports.runFileMoves) {
      await this.ports.runFileMoves();
    } else {
      // Nothing can move the files: the entry goes back where it was.
      saveFileMoveJournal(finishFileMoveRun(started), this.#storage);
    }
    this.syncWithJournal();
    return true;
  }

  /** Whether the changes under way recorded their entries within the bound. */
  #settled(): Promise<boolean> {
    return new Promise((resolve) => {
      const wake = () => {
        clearTimeout(timer);
        resolve(true);
      };
      const timer = setTimeout(() => {
        this.#settledWaiters = this.#settledWaiters.filter((other) => other !== wake);
        console.error("Undo history: a change was still being recorded, so the request was dropped.");
        resolve(false);
      }, PENDING_WAIT_MS);
      this.#settledWaiters.push(wake);
    });
  }

  async #exclusive(action: () => Promise<boolean>): Promise<boolean> {
    if (this.#busy) return false;
    this.#setBusy(true);
    try {
      return await action();
    } catch (error) {
      console.error("Undo history action failed:", error);
      return false;
    } finally {
      this.#setBusy(false);
    }
  }

  #takeOffRedo(entry: HistoryEntry): void {
    this.#set({ redo: this.#state.redo.filter((other) => !sameHistoryEntry(other, entry)) });
  }

  /** A redone change goes back on the undo stack; it is no new change, so redo stays. */
  #pushUndo(entry: HistoryEntry, toastMessage: string): void {
    const stamped = this.#stamped(entry);
    this.#set({ undo: [...this.#state.undo, stamped].slice(-HISTORY_LIMIT) });
    this.#offer(stamped, toastMessage);
  }

  /** Shows the undo toast; one for an entry that outlives a reload is shown again after it. */
  #offer(entry: HistoryEntry, message: string): void {
    // The journal offers its own moves' toasts again.
    this.#carriedToast = entry.type !== "fileRelocation" && outlivesReload(entry) ? { undoId: (entry as { undoId: string }).undoId, message } : null;
    this.#save();
    this.#notices.showUndoToast(message, entry);
  }

  #save(): void {
    if (this.#carrying) saveCarriedHistory({ ...this.#state, toast: this.#carriedToast }, this.#storage);
  }

  /** Side-panel entries keep their identity: a panel drops its trash entry by the object it recorded. */
  #stamped<E extends HistoryEntry>(entry: E): E {
    if (SIDE_PANEL_TYPES.has(entry.type)) (entry as { recordedAt?: number }).recordedAt = this.#now();
    return entry;
  }

  #set(change: Partial<HistoryState>): void {
    this.#state = { ...this.#state, ...change };
    this.#save();
    this.#notify();
  }

  #setBusy(busy: boolean): void {
    this.#busy = busy;
    this.#notify();
  }

  #notify(): void {
    for (const listener of [...this.#listeners]) listener();
  }
}
