// The vocabulary of opening documents: who asks, how the open set changes,
// and what the store and its coordinator answer.
import type { DocumentContext } from "../../model/documents";
import type { OpenDisposition, OpenResult } from "../documentStore/coordinator";
import type { DocumentFailure } from "../documentStore/errors";
import type { DocumentChange, DocumentSnapshot as StoredDocument, EvictedDocument, LoadMode, StoredMetadata } from "../documentStore/types";

export const ACTIVATION_SOURCES = ["group", "tree", "today", "planner", "board", "startup", "os", "mcp", "create"] as const;
export type ActivationSource = (typeof ACTIVATION_SOURCES)[number];

export type Disposition = OpenDisposition;

export interface ActivationRequest {
  path: string;
  source: ActivationSource;
  /** Defaults to `add-to-open-set`. */
  disposition?: Disposition;
  /** Answers false when the request is no longer wanted. */
  assertActive?: () => boolean;
}

/** What the coordinator answers for an open or create request. */
export type ActivationResult = OpenResult;

export type DocumentData = StoredMetadata;

/** The parts of the document store this module drives. */
export interface DocumentStorePort {
  subscribe(listener: (change: DocumentChange) => void): () => void;
  load(path: string, mode?: LoadMode): Promise<string>;
  get(id: string): StoredDocument | undefined;
  findIdByPath(path: string): string | undefined;
  getCodecContext(id: string): DocumentContext | undefined;
  updateBody(id: string, body: string): unknown;
  updateMetadataIfChanged(id: string, metadata: DocumentData): unknown;
  create(path: string, text: string): Promise<string>;
  flush(id: string): Promise<void>;
  restoreEvictedMutationRevision(id: string, revision: string): void;
  pruneCleanCache(keepPaths: readonly string[]): EvictedDocument[];
  getFailures(): readonly DocumentFailure[];
}

/** The parts of the open-document coordinator this module drives. */
export interface CoordinatorPort {
  request(request: { path: string; disposition: Disposition; assertActive?: () => boolean }): Promise<ActivationResult>;
  createAndActivate(
    request: { path: string; disposition: Disposition },
    text: string,
    options?: { preserveCreateIntent?: boolean },
  ): Promise<ActivationResult>;
  getState(): { activeDocumentId: string | null; openDocumentIds: readonly string[] };
}

/** An open entry as the views list it. */
export interface OpenEntry {
  path: string;
  name: string;
  content: string;
  modified: boolean;
}

/** What automation tools read and write: `version` is the document id, ":" and its local version. */
export interface DocumentSnapshot {
  path: string;
  body: string;
  version: string;
  metadata: DocumentData;
}
