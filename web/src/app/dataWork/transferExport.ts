// The transfer export: choose a destination, make everything durable, plan
// the roots and documents, read each document's front matter a batch at a
// time, then let the core write and check the archive. Every step reports
// its status line.
import { decodeAppState, encodeAppState, type AppStateData, type AppStateDecodeResult } from "../../model/appState";
import { documentCodec, type Resource } from "../../model/documents";
import {
  checkExportReceipt, documentGhosts, exportCompleteText, ghostsByResource, ghostsNeedingSync, linkedMarkdown, lockedFilesInTree, MAX_TRANSFER_ITEMS, referencedMarkdownPaths,
  sortedPaths, sourceRoots, standaloneMarkdownPaths, TOO_MANY_ITEMS, transferPathKey, type GhostRecord,
} from "../../model/transfer";

export type HeadRead = { sourcePath: string; head: string; revision: string } | null | Error;

export interface ExportDeps {
  setStatus(text: string): void;
  pickDestination(): Promise<string | null>;
  /** Every pending document written and flushed. */
  makeDocumentsDurable(): Promise<void>;
  /** `whileWriting` is handed the app state's text while the core writes it, when the save writes one. */
  makeStateDurable(whileWriting: (text: string) => void): Promise<void>;
  readAppState(): Promise<{ text: string; revision: string }>;
  /**
   * The Markdown under a root, and the reads of as many of its paths, from
   * the first on, as one answer could hold, each as readHeads answers it.
   */
  listMarkdown(rootPath: string): Promise<{ paths: string[]; heads: HeadRead[] }>;
  /**
   * One entry per path, in order: its revision and front-matter block (empty
   * when it has none), null for a file that is gone, or the failure of its read.
   */
  readHeads(paths: string[]): Promise<HeadRead[]>;
  exportArchive(args: Record<string, unknown>): Promise<unknown>;
  showErrorToast(text: string): void;
}

/** The core's revision of a snapshot is the SHA-256 of its bytes, which the archive is checked against. */
function contentHash(snapshot: { sourcePath: string; revision: string }): string {
  if (!/^[0-9a-f]{64}$/.test(snapshot.revision)) throw new Error(`Markdown revision is missing for ${snapshot.sourcePath}`);
  return snapshot.revision;
}

const NO_RESOURCES: readonly Resource[] = Object.freeze([]);

/** Documents read with one command: the status line moves once per batch. */
export const SNAPSHOT_BATCH = 500;

/** A document as the export's precondition names it: what the core checks the note against. */
interface ReadDocument {
  sourcePath: string;
  sha256: string;
}

/**
 * A batch asked for before it is needed, less the paths the listing read
 * already: a failure the export never waits for is not left unhandled. A
 * batch the listing read whole is there at once: the plan goes on without
 * an await, which in the window lets the status line render for each batch.
 */
function readAhead(deps: ExportDeps, batch: string[], listed: Map<string, HeadRead>): HeadRead[] | Promise<HeadRead[]> {
  // One lookup per path: a batch the listing read whole is most batches.
  const known: (HeadRead | undefined)[] = new Array(batch.length);
  const unread: string[] = [];
  for (let at = 0; at < batch.length; at++) {
    const read = listed.get(batch[at]!);
    if (read === undefined && !listed.has(batch[at]!)) unread.push(batch[at]!);
    known[at] = read;
  }
  if (unread.length === 0) return known as HeadRead[];
  const merge = (reads: HeadRead[]) => {
    let next = 0;
    return known.map((read, at) => (read !== undefined || listed.has(batch[at]!) ? read! : reads[next++]!));
  };
  const reading = deps.readHeads(unread).then(merge);
  reading.catch(() => undefined);
  return reading;
}

type Listing = { paths: string[]; heads: HeadRead[] };

/**
 * The roots listed one command at a time, each sent once the one before it
 * answered, while `live` holds. A failure is kept for whoever awaits it, so
 * a listing sent early and never used is not left unhandled.
 */
function listRoots(deps: ExportDeps, roots: readonly { sourcePath: string }[], live: () => boolean = () => true): Promise<Listing>[] {
  const listings: Promise<Listing>[] = [];
  let before: Promise<unknown> = Promise.resolve();
  for (const root of roots) {
    const listing = before.then(() => {
      if (!live()) throw new Error("The listing was not needed.");
      return deps.listMarkdown(root.sourcePath);
    });
    listing.catch(() => undefined);
    listings.push(listing);
    before = listing;
  }
  return listings;
}

/** The state's roots, or none when the state names one it may not export: the export says why once the save is read. */
function rootsOrNone(state: AppStateData): readonly { sourcePath: string }[] {
  try {
    return sourceRoots(state);
  } catch {
    return [];
  }
}

export async function runTransferExport(deps: ExportDeps): Promise<void> {
  // The text is decoded, and its roots listed, while the core writes it;
  // both are taken only if it is the text the state was saved as.
  let early = null as { text: string; decoded: AppStateDecodeResult; listings: Promise<Listing>[] | null } | null;
  try {
    deps.setStatus("Choose where to save the transfer archive...");
    const destination = await deps.pickDestination();
    if (destination === null) return deps.setStatus("Export cancelled. Nothing was changed.");
    deps.setStatus("Saving the latest Markdown and settings...");
    // Documents first, so that a note saved for the first time is in any listing.
    await deps.makeDocumentsDurable();
    let decoding: ReturnType<typeof setTimeout> | undefined;
    try {
      await deps.makeStateDurable((text) => {
        clearTimeout(decoding);
        early = null;
        decoding = setTimeout(() => {
          const decoded = decodeAppState(text);
          const mine = { text, decoded, listings: null as Promise<Listing>[] | null };
          if (decoded.kind === "current") mine.listings = listRoots(deps, rootsOrNone(decoded.data), () => early === mine);
          early = mine;
        }, 0);
      });
    } finally {
      clearTimeout(decoding);
    }
    const saved = await deps.readAppState();
    const taken = early?.text === saved.text ? early : null;
    early = taken;
    const decoded = taken?.decoded ?? decodeAppState(saved.text);
    if (decoded.kind !== "current") throw new Error("Velmar app state is not ready to export.");
    const state: AppStateData = decoded.data;

    // The portable state needs only the saved one: it is encoded while the
    // core lists the first root, and what it gave, or threw, is taken where
    // the export needs it, so an earlier failure still answers first.
    let portableLater: (() => ReturnType<typeof encodeAppState>) | null = null;
    const encodePortable = () => {
      try {
        const encoded = encodeAppState({ ...state, resourceGhosts: [] }, decoded.envelope);
        return () => encoded;
      } catch (error) {
        return () => {
          throw error;
        };
      }
    };
    const roots = sourceRoots(state);
    const paths = new Set(referencedMarkdownPaths(state));
    // Read with the listing, so that most notes need no batch of their own.
    const listed = new Map<string, HeadRead>();
    const listings = taken?.listings ?? listRoots(deps, roots);
    for (const [i, listing] of listings.entries()) {
      deps.setStatus(`Finding Markdown files (${i + 1} of ${roots.length})...`);
      portableLater ??= encodePortable();
      const found = await listing;
      for (let at = 0; at < found.paths.length; at++) {
        const path = found.paths[at]!;
        paths.add(path);
        if (at < found.heads.length && !listed.has(path)) listed.set(path, found.heads[at]!);
      }
    }
    const existing = ghostsByResource(state.resourceGhosts ?? []);
    const documents = new Map<string, ReadDocument>();
    const resourcesOf = new Map<string, readonly Resource[]>();
    let queue = sortedPaths(paths);
    let resources = 0;
    let done = 0;
    while (queue.length > 0) {
      const next: string[] = [];
      const batches = Array.from({ length: Math.ceil(queue.length / SNAPSHOT_BATCH) }, (_, i) => queue.slice(i * SNAPSHOT_BATCH, (i + 1) * SNAPSHOT_BATCH));
      let reading = readAhead(deps, batches[0]!, listed);
      for (const [i, batch] of batches.entries()) {
        const snapshots = Array.isArray(reading) ? reading : await reading;
        // The core reads the next batch while this one is checked here.
        if (i + 1 < batches.length) reading = readAhead(deps, batches[i + 1]!, listed);
        for (const snapshot of snapshots) {
          if (snapshot instanceof Error) throw snapshot;
          if (snapshot === null) continue;
          const key = transferPathKey(snapshot.sourcePath);
          if (documents.has(key)) continue;
          // The head is the front-matter block alone, empty for a note without one.
          const list = snapshot.head === "" ? NO_RESOURCES : documentCodec.documentResources(snapshot.head);
          resources += list.length;
          if (documents.size + 1 > MAX_TRANSFER_ITEMS || resources > MAX_TRANSFER_ITEMS) throw new Error(TOO_MANY_ITEMS);
          documents.set(key, { sourcePath: snapshot.sourcePath, sha256: contentHash(snapshot) });
          // A note without Resources has no placeholders: most notes are kept nowhere else.
          if (list.length === 0) continue;
          resourcesOf.set(snapshot.sourcePath, list);
          for (const linked of linkedMarkdown(list, existing, snapshot.sourcePath)) {
            if (!paths.has(linked)) {
              paths.add(linked);
              next.push(linked);
            }
          }
        }
        done += batch.length;
        deps.setStatus(`Checking Markdown resources (${done} of ${paths.size})...`);
      }
      queue = next;
    }
    const exported = new Set(documents.keys());
    const ghosts: GhostRecord[] = [];
    for (const [path, list] of resourcesOf) ghosts.push(...documentGhosts(path, list, existing, exported));
    ghosts.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));

    const portable = (portableLater ?? encodePortable())();
    if (portable.kind !== "prepared") throw new Error(portable.diagnostics[0]?.message ?? "Portable settings could not be encoded.");
    deps.setStatus("Creating and validating the portable archive...");
    const documentPreconditions = [...documents.values()];
    const receipt = checkExportReceipt(await deps.exportArchive({
      sourceRoots: roots,
      standaloneMarkdownPaths: standaloneMarkdownPaths(documentPreconditions.map((d) => d.sourcePath), roots),
      documentPreconditions,
      expectedAppStateRevision: saved.revision,
      portableAppStateText: portable.text,
      resourceGhosts: ghosts,
      destination,
    }));
    const needSync = ghostsNeedingSync(ghosts, exported);
    deps.setStatus(exportCompleteText(receipt.documentCount, needSync, ghosts.length - needSync, lockedFilesInTree(state.fileTree ?? [])));
  } catch (error) {
    // An export that stops lists no further root.
    early = null;
    console.error("Portable export failed:", error);
    deps.setStatus(`Export failed: ${error instanceof Error ? error.message : String(error)}`);
    deps.showErrorToast("Couldn't export Velmar. Your current library was not changed.");
  }
}
