import type { DocumentContext, DocumentMetadata } from "../../model/documents";

/** Metadata as the store keeps it: the codec's, plus the document's current path. */
export type StoredMetadata = DocumentMetadata & { filePath: string };

export type DocumentPersistence =
  | { kind: "clean" }
  | { kind: "dirty" }
  | { kind: "saving"; localVersion: number }
  | { kind: "error"; error: Error }
  | { kind: "conflict"; error: Error };

export interface DocumentSnapshot {
  id: string;
  path: string;
  name: string;
  body: string;
  metadata: StoredMetadata;
  localVersion: number;
  persistedVersion: number;
  diskRevision: string;
  persistence: DocumentPersistence;
}

export interface DocumentChange {
  documentIds: string[];
}

export interface SaveReceipt {
  localVersion: number;
  /** Settles once that version is on disk; rejects if the document fails first. */
  persisted: Promise<void>;
}

export type LoadMode = "cache-first" | "refresh-if-clean";

export interface DocumentRename {
  id: string;
  oldPath: string;
  newPath: string;
}

export interface EvictedDocument {
  id: string;
  path: string;
  diskRevision: string;
}

export interface PathBarrierToken {
  readonly prefix: string;
  readonly documentIds: readonly string[];
}

export interface DocumentCodecPort {
  decode(text: string): { body: string; metadata: DocumentMetadata; context: DocumentContext };
  encode(input: { body: string; metadata: DocumentMetadata; context?: DocumentContext }): string;
  encodeRecovery(input: { body: string; metadata: DocumentMetadata }): string;
}
