// Every failure of a native command becomes one record with a text to show.

import { platformWords } from "../platformWords";

export const DEFAULT_ERROR_TEXTS: Readonly<Record<string, string>> = {
  missing: "The path does not exist.",
  access_denied: "Access to the path was denied.",
  invalid_path: "The path is invalid.",
  revision_conflict: "The file changed outside Velmar.",
  already_exists: "The destination already exists.",
  cancelled: "The operation was cancelled.",
  limit_reached: "The operation exceeded its safety limit.",
  calendar_timeout: "Calendar did not respond before the timeout.",
  cloud_unauthenticated: "Sign in to Velmar Cloud first.",
  cloud_conflict: "The cloud document changed before this request completed.",
  cloud_rate_limited: "Velmar Cloud is receiving too many requests. Try again shortly.",
  cloud_offline: "Velmar could not connect to Velmar Cloud.",
  locked: "This file is locked. Enter your PIN to unlock it.",
  unsupported: `This isn't supported on ${platformWords.thisComputer}.`,
  io_error: "The native operation failed.",
  unknown: "The native operation failed.",
};

// The core's answer for a command it was built without names the command
// ("voice_speak is not available in this build"); people read what it means.
const UNBUILT_COMMAND = /^[a-z][a-z0-9_]* is not available in this build$/;

// Older commands name some conditions differently from the page's codes.
const RENAMED_CODES: Readonly<Record<string, string>> = {
  not_found: "missing",
  invalid_argument: "invalid_path",
  busy: "io_error",
};

export class NativeClientError extends Error {
  override name = "NativeClientError";
  path?: string;
  operation?: string;
  currentRevision?: string;
  retryAfter?: number;

  constructor(
    readonly code: string,
    message: string,
    details: { path?: string; operation?: string; currentRevision?: string; retryAfter?: number } = {},
  ) {
    super(message);
    for (const [key, value] of Object.entries(details)) if (value !== undefined) Object.assign(this, { [key]: value });
  }
}

function asText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null) {
    try {
      return JSON.stringify(error);
    } catch {
      return String(error);
    }
  }
  return String(error);
}

function codeOfText(text: string): string {
  const lower = text.toLowerCase();
  if (["enoent", "no such file", "os error 2", "not found"].some((s) => lower.includes(s))) return "missing";
  if (lower.includes("permission denied") || lower.includes("access denied")) return "access_denied";
  if (lower.includes("already exists")) return "already_exists";
  return "unknown";
}

function field<T>(source: Record<string, unknown>, key: string, type: "string" | "number"): T | undefined {
  return typeof source[key] === type ? (source[key] as T) : undefined;
}

/** Maps a command failure; `operation` names the attempt when the native side did not. */
export function asNativeError(error: unknown, operation?: string): NativeClientError {
  if (error instanceof NativeClientError) return error;
  if (typeof error === "object" && error !== null && typeof (error as { code?: unknown }).code === "string") {
    const native = error as Record<string, unknown>;
    const code = RENAMED_CODES[native.code as string] ?? (native.code as string);
    const told = typeof native.message === "string" && !(code === "unsupported" && UNBUILT_COMMAND.test(native.message));
    const message = told ? (native.message as string) : (DEFAULT_ERROR_TEXTS[code] ?? asText(error));
    return new NativeClientError(code, message, {
      path: field(native, "path", "string"),
      operation: field(native, "operation", "string"),
      currentRevision: field(native, "currentRevision", "string"),
      retryAfter: field(native, "retryAfter", "number"),
    });
  }
  const text = asText(error);
  return new NativeClientError(codeOfText(text), text, { operation });
}

/** Whether a failure says what went wrong, rather than only failing: a client then shows its words, not its operation's. */
export function toldMessage(error: unknown): boolean {
  const message = typeof error === "string" ? error : (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message.trim() !== "";
}

/** The failure of a command whose answer has not the shape its caller relies on. */
export function malformedAnswer(command: string): NativeClientError {
  return new NativeClientError("io_error", `The answer of ${command} was not understood.`, { operation: command });
}
