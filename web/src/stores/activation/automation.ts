// Documents as the automation tools see them: snapshots with a version, and
// changes that refuse to land on a document that moved or changed meanwhile.
import { encode } from "../../model/documents";
import { emptyMetadata } from "../../model/documents/metadata";
import { NativeClientError } from "../../platform/native";
import type { DocumentSet } from "./documentSet";
import { DOCUMENT_BUSY, VERSION_CONFLICT } from "./messages";
import type { DocumentData, DocumentSnapshot } from "./types";

export interface DocumentChangeRequest {
  body?: string;
  metadata?: DocumentData;
}

function snapshotOf(set: DocumentSet, id: string, path: string): DocumentSnapshot {
  const doc = set.store.get(id);
  if (!doc) throw new NativeClientError("missing", `Document is no longer loaded: ${path}`, { path });
  return { path: doc.path, body: doc.body, version: `${doc.id}:${doc.localVersion}`, metadata: doc.metadata };
}

export async function readDocumentForMcp(set: DocumentSet, path: string): Promise<DocumentSnapshot> {
  const id = await set.loadFresh(path);
  return snapshotOf(set, id, path);
}

export async function mutateDocumentForMcp(
  set: DocumentSet,
  path: string,
  expectedVersion: string | undefined,
  change: (snapshot: DocumentSnapshot) => DocumentChangeRequest,
): Promise<DocumentSnapshot> {
  const id = await set.loadFresh(path);
  const doc = set.store.get(id);
  const state = doc?.persistence.kind;
  if (!doc || doc.path !== path || set.barrierCovers(path) || state === "conflict" || state === "error") {
    throw new NativeClientError("document_busy", DOCUMENT_BUSY, { path });
  }
  const before = snapshotOf(set, id, path);
  if (expectedVersion !== undefined && expectedVersion !== before.version) {
    throw new NativeClientError("version_conflict", VERSION_CONFLICT, { path });
  }
  const next = change(before);
  const body = next.body ?? before.body;
  const metadata: DocumentData = { ...(next.metadata ?? before.metadata), filePath: path };
  // Refuse before touching the store: a change that cannot be written is no change.
  encode({ body, metadata, context: set.store.getCodecContext(id) });
  set.store.updateMetadataIfChanged(id, metadata);
  if (body !== before.body) set.store.updateBody(id, body);
  set.refreshViews(id);
  await set.store.flush(id);
  return snapshotOf(set, id, path);
}

/** Creates a document for a tool after `check` passes, without making it current. */
export async function createDocumentForMcp(
  set: DocumentSet,
  path: string,
  body: string,
  check: () => void | Promise<void>,
): Promise<DocumentSnapshot> {
  await check();
  const metadata: DocumentData = { ...emptyMetadata(), filePath: path };
  const id = await set.store.create(path, encode({ body, metadata }));
  return snapshotOf(set, id, path);
}
