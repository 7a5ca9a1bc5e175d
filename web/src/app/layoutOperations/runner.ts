// The steps every library layout change shares: refuse early, make
// everything durable, check the folder markers, prepare the new app state
// and the documents' Resource rewrites, send the one native transaction and
// then reload (or apply it in place). A failure after the command was sent
// never guesses: the page reloads from disk and says why.
import { decodeAppState, encodeAppState, type AppStateEnvelope, type FileTreeNode } from "../../model/appState";
import { withoutLibraryRowsMovedInside } from "../../model/libraryTree";
import {
  normalizeRemaps, parseMarkerScan, remapAppState, remapDocumentResources, UNMANAGED_ENTRY, type MarkerScan, type PathRemap, type ScannedEntry,
} from "../../model/projectLayout";
import { asNativeError, type NativeClient } from "../../platform/native";
import { isSameOrUnder } from "../../platform/paths";
import type { WatchHold } from "../externalChanges/watchHold";
import { bodyLinkWarningText, storeBodyLinkWarning, storeReloadNotice } from "../sessionNotices";

export type LayoutClient = Pick<
  NativeClient,
  | "scanProjectLayoutMarkers" | "readTextSnapshot" | "readTransferMarkdownSnapshots" | "rememberTextRevision" | "listTransferMarkdownInventory" | "relocateProjectDirectoryV2"
  | "relocateGroupDirectoryV2" | "adoptGroupDirectoryV2" | "relocateFileWithAppStateV1" | "managedResourceFolder" | "readDirectory" | "createDirectory" | "pathExists"
  | "entryTokens" | "createProjectDirectoryV2" | "deleteProjectDirectoryV2" | "createGroupDirectoryV2" | "deleteGroupDirectoryV2" | "adoptProjectLayoutPathsV1" | "organizeProjectLayoutV1"
>;

export interface LayoutFrame {
  client: LayoutClient;
  library(): string | null;
  appStatePath(): string | null;
  inRepair(): boolean;
  /** What a running backup or transfer is called ("the backup", …), or null. */
  transferBusy(): string | null;
  /** Leases every Socials document under the library for this operation, all or none; null when one is being published. */
  takePublishingLeases(library: string): (() => void) | null;
  /** Holds every open document under the library: its pending edits written, nothing saved on its own until released. */
  takeLibraryBarrier(library: string): Promise<() => void>;
  /** Every pending document edit written and flushed. */
  makeDocumentsDurable(): Promise<void>;
  /** The app state written and flushed; `whileWriting` is given the text once it is being written. */
  makeStateDurable(whileWriting?: (text: string) => void): Promise<void>;
  /** What the last save of the app state wrote, with the file's revision after it, or null. */
  savedAppState(): { text: string; revision: string } | null;
  /** Marks a move as the frame's own, so the watcher's report of it is not followed a second time. */
  noteOwnMove(from: string, to: string): void;
  /** The command that commits these moves is out, to end in place: what that end takes from the page is worked out meanwhile. */
  followAhead?(remaps: PathRemap[]): void;
  /** Keeps the watch's batches back until released (handed on) or dropped (the page reloads). */
  holdWatchEvents(): WatchHold;
  /** A native file drop is being added to a document's Resources. */
  resourceDropBusy(): boolean;
  /** Stops saving; the returned function puts saving back as it was. */
  pauseSaving(): () => void;
  enterRepair(): void;
  showErrorToast(text: string): void;
  setRunning(running: boolean): void;
  /** Forgets that the state was loaded and loads the page again. */
  reload(): void;
  storage?: Storage;
}

export interface MarkerCheck {
  kind: "Project" | "Folder";
  id: string;
  savedPath: string;
  /** While Projects wait to be organized a moved marker cannot be reconciled by reloading: it enters repair with this text. */
  movedRepair?: string;
  /** A missing marker refuses with this text instead of entering repair. */
  missingRefusal?: string;
  /** A missing marker enters repair with this text instead of the operation's (a Project marker checked by a Folder operation). */
  missingText?: string;
}

export type DocumentWrite = { path: string; expectedRevision: string; text: string };

/** What an operation hands the command: the scan it was checked against and the prepared change. */
export interface Prepared {
  scan: MarkerScan;
  appStateText: string;
  expectedAppStateRevision: string;
  envelope: AppStateEnvelope;
  nextState: Record<string, unknown>;
  documentWrites: DocumentWrite[];
  unchangedBodyReferenceCount: number;
}

export type LayoutOperation = OperationSteps & OperationMoves;

/** The moves an operation makes. */
type OperationMoves =
  | { remaps(scan: MarkerScan): Promise<PathRemap[]> | PathRemap[]; plannedRemaps?: never }
  /**
   * Moves that do not depend on the marker scan: known before the state is saved, so the documents they touch are read in
   * the core while the page encodes and writes the state.
   */
  | { plannedRemaps(): PathRemap[]; remaps?: never };

interface OperationSteps {
  /** Named in notices: "renaming the Project". */
  label: string;
  /** Named in the reload notice when a marker moved outside the app; the label without it. */
  movedLabel?: string;
  repairText: string;
  missingText: string;
  /** Said when `appstate.json` no longer decodes; STATE_CHANGED without it. */
  stateChangedText?: string;
  /** Refuses when the prepared state is the saved one: a move the saved state does not record. */
  unchangedText?: string;
  /** Said when a publishing action holds a document the operation would move ("Wait for the current publishing action …"). */
  publishingText: string;
  /** The refusal while a backup or transfer runs; "Wait for … to finish before <label>." without it. */
  transferText?(what: string): string;
  /** Checks that need no disk; a text refuses the operation. */
  refuse?(): string | null;
  markers(scan: MarkerScan): MarkerCheck[];
  /** The operation's own change of the saved state, after the remaps; a throw refuses with its message. */
  change(record: Record<string, unknown>, scan: MarkerScan): Record<string, unknown>;
  /** Last checks on disk just before sending; a throw refuses with its message and nothing is sent. */
  beforeSend?(prepared: Prepared): Promise<void>;
  send(prepared: Prepared): Promise<unknown>;
  /** After the commit, before the reload or the in-place update: what must outlive the page (a journal entry). */
  committed?(result: unknown, prepared: Prepared): void;
  /** The text shown for a failure before the command was sent; the plain message without it. */
  failureText?(message: string): string;
  /** Where refusals and failures before sending are said; the error toast without it. */
  sayRefusal?(text: string): void;
  /** Everything is durable and saving is paused: the operation's own preparation begins. */
  afterDurable?(): void;
  /**
   * After success, in place of the reload: reads what the page is to show, then gives the one step that shows it. The
   * runner's own end follows in the same turn, so the page changes, and renders, once.
   */
  applyInPlace?(result: unknown, prepared: Prepared, remaps: PathRemap[]): Promise<() => void>;
}

/** Documents read with one command while the Markdown rewrites are prepared; a batch's texts are let go before the next. */
const DOCUMENT_BATCH = 500;

export const NOT_READY = "Velmar app state is not ready yet.";
export const STATE_CHANGED = "Saved app state changed and cannot be updated safely.";
export const NOT_PREPARED = "The Project-folder change could not be prepared safely.";
export const WAIT_FOR_RESOURCE_IMPORT = "Wait for the resource import to finish.";

export const pendingMovedText = (kind: "Project" | "Folder") =>
  `This marked ${kind} moved while Projects are still waiting to be organized. Restart Velmar after restoring its folder or marker.`;

export const movedNotice = (label: string) => `Velmar reloaded the saved library to reconcile a folder moved outside the app before ${label}.`;
export const unknownOutcomeNotice = (label: string, message: string) =>
  `Velmar reloaded the saved library because ${label} did not return a definite result. ${message}`;

type NextState = { from: string; appStateText: string; envelope: AppStateEnvelope; nextState: Record<string, unknown> };
type DocumentsRead = { writes: Promise<{ documentWrites: DocumentWrite[]; unchangedBodyReferenceCount: number }>; stop(): void };

/** Ends the operation without a message: repair or a reload already took over. */
class Handled extends Error {}

/** Thrown by an operation's own checks when disk and the saved layout disagree beyond a reload: the page enters repair with the message. */
export class RepairNeeded extends Error {}

export function markerState(scan: MarkerScan, check: MarkerCheck): "missing" | "expected" | "moved" {
  const list: ScannedEntry[] = check.kind === "Project" ? scan.projects : scan.groups;
  const found = list.filter((entry) => entry.id === check.id);
  if (found.length !== 1) return "missing";
  return found[0]!.folderPath === check.savedPath ? "expected" : "moved";
}

export class LayoutRunner {
  #running = false;
  #releases: Array<() => void> = [];

  constructor(private readonly frame: LayoutFrame) {}

  get running(): boolean {
    return this.#running;
  }

  /** A refusal before anything changed: said once, nothing else happens. */
  refuse(text: string): void {
    this.frame.showErrorToast(text);
  }

  /** Runs one operation; resolves true when the change was committed. */
  async run(op: LayoutOperation): Promise<boolean> {
    const frame = this.frame;
    if (frame.inRepair() || this.#running) return false;
    const say = (text: string) => (op.sayRefusal ? op.sayRefusal(text) : frame.showErrorToast(text));
    const busy = frame.transferBusy();
    if (busy) {
      say(op.transferText ? op.transferText(busy) : `Wait for ${busy} to finish before ${op.label}.`);
      return false;
    }
    const refusal = op.refuse?.() ?? null;
    if (refusal) {
      say(refusal);
      return false;
    }
    const library = frame.library();
    const statePath = frame.appStatePath();
    if (!library || !statePath) {
      say(NOT_READY);
      return false;
    }
    const releaseLeases = frame.takePublishingLeases(library);
    if (!releaseLeases) {
      say(op.publishingText);
      return false;
    }
    this.#releases = [releaseLeases];
    this.#running = true;
    frame.setRunning(true);
    let hold: WatchHold | null = null;
    const reload = () => {
      hold?.drop();
      hold = null;
      frame.reload();
    };
    (document.activeElement as HTMLElement | null)?.blur?.();
    let resumeSaving: (() => void) | null = null;
    let sent = false;
    let documents: DocumentsRead | null = null;
    try {
      // A drop being added writes into documents the operation may move.
      if (frame.resourceDropBusy()) throw new Error(WAIT_FOR_RESOURCE_IMPORT);
      await frame.makeDocumentsDurable();
      // The documents are on disk: the operation's own moves, and the recovery copy beside the library, are not followed
      // one batch at a time. A reload reads everything from disk again; an end in place hands on the rest after its moves.
      hold = frame.holdWatchEvents();
      this.#releases.push(await frame.takeLibraryBarrier(library));
      // The library's reads go out before the state is encoded and written, and their answers are looked at only once it
      // is durable too: a reload or repair they call for loses nothing.
      const scanning = frame.client.scanProjectLayoutMarkers(library);
      scanning.catch(() => undefined);
      const planned = op.plannedRemaps ? normalizeRemaps(op.plannedRemaps()) : null;
      if (planned) documents = this.#readDocuments(library, planned);
      const writing = { text: null as string | null };
      const saving = frame.makeStateDurable((text) => (writing.text = text));
      saving.catch(() => undefined);
      // With the moves planned, the next state is prepared from the text being written while the core flushes it.
      const early = planned && writing.text !== null ? this.#stateFrom(library, writing.text, scanning, planned, op) : null;
      early?.catch(() => undefined);
      await saving;
      resumeSaving = frame.pauseSaving();
      op.afterDurable?.();
      const scan = this.#checked(await scanning, op);
      for (const check of op.markers(scan)) {
        const state = markerState(scan, check);
        if (state === "missing" && check.missingRefusal) throw new Error(check.missingRefusal);
        if (state === "missing") this.#repair(check.missingText ?? op.missingText, `${check.kind} ${check.id} has no unique marker`);
        if (state === "moved" && check.movedRepair) this.#repair(check.movedRepair, `${check.kind} ${check.id} moved before organizing`);
        if (state === "moved") {
          storeReloadNotice(movedNotice(op.movedLabel ?? op.label), frame.storage);
          reload();
          throw new Handled();
        }
      }
      const remaps = planned ?? normalizeRemaps(await op.remaps!(scan));
      documents ??= this.#readDocuments(library, remaps);
      const prepared = await this.#prepare(library, statePath, scan, remaps, op, documents, early);
      await op.beforeSend?.(prepared);
      for (const remap of remaps) frame.noteOwnMove(remap.fromPath, remap.toPath);
      sent = true;
      const committing = op.send(prepared);
      if (op.applyInPlace) frame.followAhead?.(remaps);
      const result = await committing;
      const revision = (result as { appStateRevision?: unknown } | null)?.appStateRevision;
      if (typeof revision === "string") frame.client.rememberTextRevision(statePath, revision);
      op.committed?.(result, prepared);
      const unchanged = prepared.unchangedBodyReferenceCount;
      if (unchanged > 0) console.info(`${unchanged} Project-path reference(s) typed directly in note bodies were left unchanged.`);
      if (!op.applyInPlace) {
        if (unchanged > 0) storeBodyLinkWarning(unchanged, frame.storage);
        reload();
        return true;
      }
      const show = await op.applyInPlace(result, prepared, remaps);
      show();
      // The watcher may report the moves once more after this: still the page's own.
      for (const remap of remaps) frame.noteOwnMove(remap.fromPath, remap.toPath);
      resumeSaving();
      if (!hold.release(remaps)) {
        // More changed outside meanwhile than was kept: the committed state is read from disk again with everything else.
        if (unchanged > 0) storeBodyLinkWarning(unchanged, frame.storage);
        reload();
        return true;
      }
      if (unchanged > 0) frame.showErrorToast(bodyLinkWarningText(unchanged));
      this.#release();
      return true;
    } catch (error) {
      documents?.stop();
      // Repair follows no outside change until the page is loaded again.
      if (error instanceof Handled || error instanceof RepairNeeded) hold?.drop();
      if (error instanceof Handled) return false;
      if (error instanceof RepairNeeded) {
        this.#enterRepair(error.message, error.message);
        return false;
      }
      const message = asNativeError(error).message;
      if (sent) {
        console.error(`Layout operation (${op.label}) has no definite result:`, error);
        storeReloadNotice(unknownOutcomeNotice(op.label, message), frame.storage);
        reload();
        return false;
      }
      console.error(`Layout operation (${op.label}) failed:`, error);
      const text = op.failureText ? op.failureText(message) : message;
      if (hold && !hold.release()) {
        // More changed outside meanwhile than was kept: the page reads everything again, and says why it stopped.
        storeReloadNotice(text, frame.storage);
        reload();
        return false;
      }
      resumeSaving?.();
      say(text);
      this.#release();
      return false;
    }
  }

  #release(): void {
    for (const release of this.#releases.splice(0).reverse()) release();
    this.#running = false;
    this.frame.setRunning(false);
  }

  #enterRepair(text: string, why: string): void {
    console.error("Project-layout repair is required:", why);
    this.frame.enterRepair();
    this.frame.showErrorToast(text);
  }

  #repair(text: string, why: string): never {
    this.#enterRepair(text, why);
    throw new Handled();
  }

  #checked(answer: unknown, op: LayoutOperation): MarkerScan {
    const scan = parseMarkerScan(answer);
    if (!scan) this.#repair(op.repairText, "the marker scan answered in an unexpected shape");
    const blocking = scan.issues.filter((issue) => issue.code !== UNMANAGED_ENTRY);
    if (blocking.length > 0) this.#repair(op.repairText, blocking.map((issue) => `${issue.code} ${issue.markerPath ?? issue.id ?? ""}`).join(", "));
    return scan;
  }

  /** The core lists and reads the documents while the page goes on; `stop` lets the reading end at its next batch. */
  #readDocuments(library: string, remaps: PathRemap[]): DocumentsRead {
    const reading = { abandoned: false };
    const writes = remaps.length > 0 ? this.#documentWrites(library, remaps, reading) : Promise.resolve({ documentWrites: [], unchangedBodyReferenceCount: 0 });
    writes.catch(() => undefined);
    return { writes, stop: () => void (reading.abandoned = true) };
  }

  async #prepare(
    library: string, statePath: string, scan: MarkerScan, remaps: PathRemap[], op: LayoutOperation, documents: DocumentsRead, early: Promise<NextState | null> | null,
  ): Promise<Prepared> {
    // The page checks and prepares the saved state while the documents are read; a refusal of the state is still the one
    // said, and stops the reading at its next batch.
    try {
      return { ...(await this.#preparedState(library, statePath, scan, remaps, op, early)), ...(await documents.writes) };
    } finally {
      documents.stop();
    }
  }

  async #preparedState(library: string, statePath: string, scan: MarkerScan, remaps: PathRemap[], op: LayoutOperation, early: Promise<NextState | null> | null) {
    // Saved a moment ago, with saving paused since: what was written is what a read would bring back. Should the file have
    // changed meanwhile all the same, the command's commit refuses the stale revision.
    const snapshot = this.frame.savedAppState() ?? (await this.frame.client.readTextSnapshot(statePath));
    // Prepared from the text while it was written: kept when that write is the one saved. A refusal from it is said again,
    // or not, by preparing from the saved text.
    const ahead = early && (await early.catch(() => null));
    const next = ahead && ahead.from === snapshot.text ? ahead : this.#nextState(library, snapshot.text, scan, remaps, op);
    return { scan, appStateText: next.appStateText, expectedAppStateRevision: snapshot.revision, envelope: next.envelope, nextState: next.nextState };
  }

  /** The next state from the text being written, once the scan answers in a shape to prepare with; the later checks say why not. */
  async #stateFrom(library: string, text: string, scanning: Promise<unknown>, remaps: PathRemap[], op: LayoutOperation): Promise<NextState | null> {
    const scan = parseMarkerScan(await scanning);
    return scan ? this.#nextState(library, text, scan, remaps, op) : null;
  }

  #nextState(library: string, text: string, scan: MarkerScan, remaps: PathRemap[], op: LayoutOperation): NextState {
    const decoded = decodeAppState(text);
    if (decoded.kind !== "current" && decoded.kind !== "migrated") throw new Error(op.stateChangedText ?? STATE_CHANGED);
    // The tree keeps the roots the user opened and which folders are open, at their new paths; the next load reads it from disk again.
    const remapped = remapAppState(decoded.data as Record<string, unknown>, remaps);
    const tree = remapped.fileTree;
    const nextState = op.change(
      Array.isArray(tree) ? { ...remapped, fileTree: withoutLibraryRowsMovedInside(tree as FileTreeNode[], remaps, library) } : remapped,
      scan,
    );
    if (op.unchangedText && JSON.stringify(nextState) === JSON.stringify(decoded.data)) throw new Error(op.unchangedText);
    const encoded = encodeAppState(nextState, decoded.envelope);
    if (encoded.kind !== "prepared") throw new Error(encoded.diagnostics[0]?.message ?? NOT_PREPARED);
    return { from: text, appStateText: encoded.text, envelope: encoded.envelope, nextState };
  }

  /** Every Markdown document under the library whose Resources point into a moved path, read a batch to a command. */
  async #documentWrites(library: string, remaps: PathRemap[], reading: { abandoned: boolean }): Promise<{ documentWrites: DocumentWrite[]; unchangedBodyReferenceCount: number }> {
    const documentWrites: DocumentWrite[] = [];
    let unchanged = 0;
    // The core leaves out the documents that cannot change: no front matter and no moved path in their text.
    const sources = remaps.map((remap) => remap.fromPath);
    const paths = (await this.frame.client.listTransferMarkdownInventory(library, sources)).filter((path) => isSameOrUnder(path, library));
    for (let start = 0; start < paths.length && !reading.abandoned; start += DOCUMENT_BATCH) {
      const batch = paths.slice(start, start + DOCUMENT_BATCH);
      for (const [i, snapshot] of (await this.frame.client.readTransferMarkdownSnapshots(batch)).entries()) {
        if (snapshot instanceof Error) throw snapshot;
        const remapped = remapDocumentResources(snapshot.text, remaps);
        unchanged += remapped.bodyReferenceCount;
        if (remapped.changed) documentWrites.push({ path: batch[i]!, expectedRevision: snapshot.revision, text: remapped.text });
      }
    }
    return { documentWrites, unchangedBodyReferenceCount: unchanged };
  }
}
