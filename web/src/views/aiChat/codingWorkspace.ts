// What the coding workspace dialog asks of the native side: the chat's
// private project copy, its check and preview, and the review and apply of
// the agent's changes.
import type { ProjectCommand } from "./projectCommand";

export interface CodingRun {
  status: string;
  exitCode: number | null;
  output: string;
}

export interface CodingPreview {
  status: string;
  url: string | null;
  output: string;
}

export interface CodingStatus {
  token: string;
  projectPath: string;
  needsSelection: boolean;
  fileCount: number;
  excludedCount: number;
  check: CodingRun | null;
  preview: CodingPreview | null;
}

export interface CodingChange {
  path: string;
  kind: string;
  before: string | null;
  after: string | null;
  truncated: boolean;
  binary: boolean;
}

export interface CodingReview {
  revision: string;
  changes: CodingChange[];
}

/** The run owner every coding command carries. */
export type CodingOwner = Record<string, string>;

export interface CodingWorkspacePort {
  status(owner: CodingOwner, token: string | null): Promise<CodingStatus>;
  /** Null when the pick was cancelled. */
  select(owner: CodingOwner): Promise<CodingStatus | null>;
  check(owner: CodingOwner, token: string, command: ProjectCommand): Promise<CodingRun>;
  preview(owner: CodingOwner, token: string, command: ProjectCommand, port: number): Promise<CodingPreview>;
  stop(owner: CodingOwner, token: string): Promise<unknown>;
  review(owner: CodingOwner, token: string): Promise<CodingReview>;
  apply(owner: CodingOwner, token: string, revision: string, paths: readonly string[]): Promise<{ applied: string[] }>;
}

export const CODING_UNAVAILABLE = "Coding workspaces are not available in this version.";
const unavailable = () => Promise.reject(new Error(CODING_UNAVAILABLE));

/** A workspace for hosts without one: every action answers that it is unavailable. */
export const UNAVAILABLE_WORKSPACE: CodingWorkspacePort = {
  status: unavailable,
  select: unavailable,
  check: unavailable,
  preview: unavailable,
  stop: unavailable,
  review: unavailable,
  apply: unavailable,
};

export const previewRunning = (preview: CodingPreview | null | undefined) => preview?.status === "starting" || preview?.status === "ready";

export const validPort = (port: number) => Number.isInteger(port) && port >= 1024 && port <= 65_535;
