// The page's road to a chat's coding workspace: the private project copy,
// its check and preview, the review of the agent's changes and the apply of
// chosen files. Every answer is checked against its exact shape and bounds;
// an answer that breaks them fails that operation and nothing of it is used.
import { checkedCall } from "./checkedCall";
import { asNativeError, NativeClientError } from "./nativeError";
import type { NativeClient } from "./nativeClient";

export interface ProjectCommand {
  program: string;
  args: string[];
}

export interface CodingRun {
  id: string;
  status: "passed" | "failed" | "cancelled" | "timedOut";
  exitCode: number | null;
  output: string;
  durationMs: number;
  command: ProjectCommand;
}

export interface CodingPreview {
  id: string;
  status: "starting" | "ready" | "failed" | "stopped";
  url: string | null;
  output: string;
}

/** A live workspace has a token; a remembered one (after a restart) needs selecting again. */
export interface CodingStatus {
  token: string | null;
  projectPath: string;
  workspacePath: string | null;
  needsSelection: boolean;
  fileCount: number;
  excludedCount: number;
  check: CodingRun | null;
  preview: CodingPreview | null;
}

export interface CodingChange {
  path: string;
  kind: "added" | "modified" | "deleted";
  binary: boolean;
  before: string | null;
  after: string | null;
  truncated: boolean;
}

export interface CodingReview {
  revision: string;
  changes: CodingChange[];
}

export interface CodingFileText {
  path: string;
  text: string;
}

/** The run owner every coding command carries. */
export interface CodingOwner {
  ownerDocumentId: string;
  documentId: string;
  conversationId: string;
  ownerPath: string;
  conversationPath: string;
}

export interface CodingWorkspaceClient {
  /** Null when the conversation has no workspace and none is remembered. */
  status(owner: CodingOwner, token: string | null): Promise<CodingStatus | null>;
  /** Null when the pick was cancelled. */
  select(owner: CodingOwner): Promise<CodingStatus | null>;
  check(owner: CodingOwner, token: string, command: ProjectCommand): Promise<CodingRun>;
  preview(owner: CodingOwner, token: string, command: ProjectCommand, port: number): Promise<CodingPreview>;
  /** True when something was still running and has been told to stop. */
  stop(owner: CodingOwner, token: string): Promise<boolean>;
  review(owner: CodingOwner, token: string): Promise<CodingReview>;
  apply(owner: CodingOwner, token: string, revision: string, paths: readonly string[]): Promise<{ applied: string[] }>;
  read(owner: CodingOwner, token: string, path: string): Promise<CodingFileText>;
}

/** What a command answers while this build has no coding workspaces. */
export const CODING_UNAVAILABLE = "Coding workspaces are not available in this version.";
// The core's answer for a command whose area is not built names the command.
const UNBUILT = /^coding_workspace_[a-z]+ is not available in this build$/;

// The core's own bounds: the captured output of a check or preview, one side
// of a reviewed change, the changes of one review, a whole file read.
export const OUTPUT_LIMIT = 65_536;
export const CHANGE_TEXT_LIMIT = 16_384;
export const REVIEW_LIMIT = 100;
export const FILE_TEXT_LIMIT = 4 * 1024 * 1024;
const PATH_BYTES = 1_024;

const RUN_STATUSES = ["passed", "failed", "cancelled", "timedOut"] as const;
const PREVIEW_STATUSES = ["starting", "ready", "failed", "stopped"] as const;
const KINDS = ["added", "modified", "deleted"] as const;
const NONCE = /^[0-9a-f]{32}$/;
const SHA256 = /^[0-9a-f]{64}$/;
// A preview only ever serves on the loopback address; nothing else is opened.
const PREVIEW_URL = /^http:\/\/127\.0\.0\.1:([1-9][0-9]{3,4})$/;
const previewUrl = (v: unknown) => {
  const port = typeof v === "string" ? PREVIEW_URL.exec(v)?.[1] : undefined;
  return port !== undefined && Number(port) >= 1024 && Number(port) <= 65_535;
};

type Json = Record<string, unknown>;
const isRecord = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const bytes = (text: string) => new TextEncoder().encode(text).length;
const oneOf = <T extends string>(list: readonly T[], v: unknown): v is T => typeof v === "string" && (list as readonly string[]).includes(v);
const count = (v: unknown): v is number => typeof v === "number" && Number.isSafeInteger(v) && v >= 0;
// Decoded output holds at most one UTF-16 unit per byte the core kept.
const boundedText = (v: unknown, limit: number): v is string => typeof v === "string" && v.length <= limit;
const textOrNull = (v: unknown, limit: number) => v === null || boundedText(v, limit);
const relativePath = (v: unknown): v is string => typeof v === "string" && v.length > 0 && bytes(v) <= PATH_BYTES;

function asCommand(v: unknown): ProjectCommand | null {
  if (!isRecord(v) || typeof v.program !== "string" || !Array.isArray(v.args)) return null;
  const args = v.args;
  return args.length <= 64 && args.every((a) => typeof a === "string") ? { program: v.program, args: args as string[] } : null;
}

function asRun(v: unknown): CodingRun | null {
  if (!isRecord(v)) return null;
  const { id, status, exitCode, output, durationMs } = v;
  const command = asCommand(v.command);
  if (typeof id !== "string" || !NONCE.test(id) || !oneOf(RUN_STATUSES, status) || !boundedText(output, OUTPUT_LIMIT)) return null;
  if (!(exitCode === null || (typeof exitCode === "number" && Number.isInteger(exitCode))) || !count(durationMs) || !command) return null;
  return { id, status, exitCode, output, durationMs, command };
}

function asPreview(v: unknown): CodingPreview | null {
  if (!isRecord(v)) return null;
  const { id, status, output } = v;
  const url = v.url ?? null;
  if (typeof id !== "string" || !NONCE.test(id) || !oneOf(PREVIEW_STATUSES, status) || !boundedText(output, OUTPUT_LIMIT)) return null;
  if (url !== null && !previewUrl(url)) return null;
  return { id, status, url: url as string | null, output };
}

function asStatus(v: unknown): CodingStatus | null {
  if (!isRecord(v)) return null;
  const { token, projectPath, workspacePath, needsSelection, fileCount, excludedCount } = v;
  if (typeof needsSelection !== "boolean" || typeof projectPath !== "string" || projectPath === "" || !count(fileCount) || !count(excludedCount)) return null;
  // A remembered status has neither token nor copy; a live one has both.
  const live = typeof token === "string" && NONCE.test(token) && typeof workspacePath === "string";
  const remembered = token === null && workspacePath === null;
  if (needsSelection ? !remembered : !live) return null;
  const check = v.check === null ? null : asRun(v.check);
  const preview = v.preview === null ? null : asPreview(v.preview);
  if ((v.check !== null && !check) || (v.preview !== null && !preview)) return null;
  return { token: token as string | null, projectPath, workspacePath: workspacePath as string | null, needsSelection, fileCount, excludedCount, check, preview };
}

function asChange(v: unknown): CodingChange | null {
  if (!isRecord(v)) return null;
  const { path, kind, binary, before, after, truncated } = v;
  if (!relativePath(path) || !oneOf(KINDS, kind) || typeof binary !== "boolean" || typeof truncated !== "boolean") return null;
  if (!textOrNull(before, CHANGE_TEXT_LIMIT) || !textOrNull(after, CHANGE_TEXT_LIMIT)) return null;
  // An added file has no old text and a deleted one no new text.
  if ((kind === "added" && before !== null) || (kind === "deleted" && after !== null)) return null;
  return { path, kind, binary, before: before as string | null, after: after as string | null, truncated };
}

function asReview(v: unknown): CodingReview | null {
  if (!isRecord(v) || typeof v.revision !== "string" || !SHA256.test(v.revision) || !Array.isArray(v.changes)) return null;
  if (v.changes.length > REVIEW_LIMIT) return null;
  const changes = v.changes.map(asChange);
  if (changes.some((c) => c === null)) return null;
  const checked = changes as CodingChange[];
  // Files are chosen by path: one path listed twice would make the choice ambiguous.
  if (new Set(checked.map((c) => c.path)).size !== checked.length) return null;
  return { revision: v.revision, changes: checked };
}

function asApplied(v: unknown, requested: readonly string[]): { applied: string[] } | null {
  if (!isRecord(v) || !Array.isArray(v.applied)) return null;
  const asked = new Set(requested);
  const applied = v.applied;
  // Only paths the user chose may have been written, each once.
  if (!applied.every((p) => typeof p === "string" && asked.has(p)) || new Set(applied).size !== applied.length) return null;
  return { applied: applied as string[] };
}

/**
 * The failure as the page words it: a command this build lacks says so
 * plainly, and the core's busy, limit and file failures read as the core
 * words them rather than as a generic text.
 */
function failure(error: unknown, command: string): NativeClientError {
  const mapped = asNativeError(error, command);
  const native = isRecord(error) ? error : {};
  const text = (key: string) => (typeof native[key] === "string" && native[key] !== "" ? (native[key] as string) : undefined);
  const reworded = (message: string) => new NativeClientError(mapped.code, message, { path: mapped.path, operation: mapped.operation ?? command });
  const [operation, limit, path, message] = [text("operation"), text("limit"), text("path"), text("message")];
  switch (native.code) {
    case "unsupported":
      return new NativeClientError("unsupported", message && !UNBUILT.test(message) ? message : CODING_UNAVAILABLE, { operation: command });
    case "busy":
      return operation ? reworded(`${operation} is already in progress`) : mapped;
    case "limit_reached":
      return limit ? reworded(limit) : mapped;
    case "io_error":
      return operation && message ? reworded(path ? `${operation} failed for ${path}: ${message}` : `${operation} failed: ${message}`) : mapped;
    default:
      return mapped;
  }
}

/** True for the answer of a command this build cannot run (no workspaces, no sandbox). */
export const isCodingUnavailable = (error: unknown): error is NativeClientError =>
  error instanceof NativeClientError && error.code === "unsupported";

export function makeCodingWorkspaceClient(client: Pick<NativeClient, "invoke">): CodingWorkspaceClient {
  const call = checkedCall(client, failure);
  // Status and selection may answer null; anything else must be a status.
  const orNull = (v: unknown) => {
    if (v === null) return { value: null };
    const status = asStatus(v);
    return status ? { value: status } : null;
  };
  return {
    status: async (owner, token) => (await call("coding_workspace_status", orNull, { owner: { ...owner }, token })).value,
    select: async (owner) => (await call("coding_workspace_select", orNull, { owner: { ...owner } })).value,
    check: (owner, token, command) => call("coding_workspace_check", asRun, { owner: { ...owner }, token, command: { program: command.program, args: [...command.args] } }),
    preview: (owner, token, command, port) =>
      call("coding_workspace_preview", asPreview, { owner: { ...owner }, token, command: { program: command.program, args: [...command.args] }, port }),
    stop: (owner, token) => call("coding_workspace_stop", (v) => (typeof v === "boolean" ? v : null), { owner: { ...owner }, token }),
    review: (owner, token) => call("coding_workspace_review", asReview, { owner: { ...owner }, token }),
    apply: (owner, token, revision, paths) =>
      call("coding_workspace_apply", (v) => asApplied(v, paths), { owner: { ...owner }, token, revision, paths: [...paths] }),
    read: (owner, token, path) =>
      call("coding_workspace_read", (v) => (isRecord(v) && v.path === path && boundedText(v.text, FILE_TEXT_LIMIT) ? { path, text: v.text } : null), { owner: { ...owner }, token, path }),
  };
}
