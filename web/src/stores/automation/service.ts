// What the tools ask of the workspace. The frame provides the service over its
// own stores; the operations marked optional belong to features a build may
// lack, and the tools that need them answer `unsupported` instead.
import type { DocumentData } from "../activation";

export interface ServiceDocument {
  path: string;
  body: string;
  version: string;
  metadata: DocumentData;
}

export interface DocumentChange {
  body: string;
  metadata: DocumentData;
}

/** The chat run a tool call comes from. */
export interface RequestOrigin {
  requestId: string;
  owner: { ownerPath?: string; [member: string]: unknown };
}

/** Passed to every operation: `check` throws once the call may no longer act. */
export interface ToolCallContext {
  check(): void;
  signal?: AbortSignal;
  origin?: RequestOrigin;
}

export interface ResourceFolderEntry {
  folder: string;
  files: { path: string; bytes: number }[];
  filesTruncated?: boolean;
  archives: { name: string; bytes: number; modifiedAt: number | string }[];
}

export interface ArchivedFile {
  path: string;
  entry: string;
  bytes: number;
}

export interface CreatedArchive {
  path: string;
  bytes: number;
  files: ArchivedFile[];
}

/** A walkthrough of a structured Canvas, driven step by step. */
export interface WalkthroughPlayer {
  moveTo(stepIndex: number): void;
  activate(targetId: string): void;
  input(targetId: string, value: string | number | boolean): void;
  drag(sourceId: string, targetId: string): void;
  readonly state: unknown;
  readonly error: string | null;
  inspection(): Record<string, unknown>;
  dispose(): void;
}

type Op<A extends unknown[], R = unknown> = (...args: [...A, ToolCallContext]) => Promise<R>;
type Args = Record<string, unknown>;

export interface AutomationWorkspaceService {
  isEnabled(): boolean;
  getWorkspace: Op<[]>;
  listDocuments: Op<[{ query?: string; limit: number; offset: number }]>;
  readDocument: Op<[path: string], ServiceDocument>;
  mutateDocument: Op<[path: string, expectedVersion: string | undefined, change: (doc: ServiceDocument) => DocumentChange], ServiceDocument>;
  createDocument: Op<[path: string, body: string], ServiceDocument>;
  openDocument: Op<[path: string]>;
  openProject: Op<[{ projectId?: string; path?: string; group?: string; view?: string }]>;
  setView: Op<[view: string]>;
  listPlanner: Op<[date: string | undefined]>;
  scheduleDocument: Op<[path: string, date: string]>;
  unscheduleDocument: Op<[path: string, date: string]>;

  resourceFolder?: Op<[path: string], ResourceFolderEntry | null>;
  archiveResourceFiles?: Op<[{ ownerPath: string; paths: string[]; name: string }], CreatedArchive>;
  removeArchivedSources?: Op<[path: string, files: ArchivedFile[]], { keptFiles?: string[] }>;
  discardArchive?: Op<[path: string, archivePath: string]>;

  generateNarration?: Op<[Args]>;
  narrationJob?: Op<[Args]>;
  readNarration?: Op<[ownerPath: string, audioId: string]>;
  canvasCapabilities?: Op<[]>;
  generateImage?: Op<[Args]>;
  importImage?: Op<[Args]>;
  imageJob?: Op<[Args]>;
  readImage?: Op<[ownerPath: string, imageId: string]>;
  saveDesign?: Op<[Args], { id: string; path: string; version: string; favoriteImageIds?: string[]; aiSource?: unknown }>;
  patchStructuredCanvas?: Op<[Args], { id: string; path: string; version: string; favoriteImageIds?: string[] }>;
  patchDesign?: Op<[Args], { id: string; path: string; version: string; favoriteImageIds?: string[] }>;
  readDesign?: Op<[ownerPath: string, designId: string], Record<string, unknown> & { version: unknown; fileVersion: string; structured?: unknown }>;
  inspectDesign?: Op<[Args]>;
  listDesigns?: Op<[ownerPath: string], { id: string; title: string; path: string; version: string }[]>;
  readDesignSources?: Op<[ownerPath: string, designId: string]>;
  exportDesignPreview?: Op<[ownerPath: string, designId: string, expectedVersion: string], { path: string }>;
  /** Stands in for the application's own walkthrough player. */
  createWalkthroughPlayer?: (definition: unknown, ownerKey: string) => WalkthroughPlayer;
}
