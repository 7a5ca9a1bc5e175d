// Readable texts of errors, and whether an error means "not there".
import { DEFAULT_ERROR_TEXTS } from "../../platform/native/nativeError";

const CLOUD_CODES = new Set(["cloud_unauthenticated", "cloud_conflict", "cloud_rate_limited", "cloud_offline"]);

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null) {
    const { message, code } = error as { message?: unknown; code?: unknown };
    if (typeof message === "string") return message;
    if (typeof code === "string" && CLOUD_CODES.has(code)) return DEFAULT_ERROR_TEXTS[code]!;
    try {
      return JSON.stringify(error);
    } catch {
      return String(error);
    }
  }
  return String(error);
}

export function isMissingError(error: unknown): boolean {
  const code = typeof error === "object" && error !== null ? (error as { code?: unknown }).code : undefined;
  if (code === "missing" || code === "not_found") return true;
  const text = errorText(error).toLowerCase();
  return ["no such file or directory", "os error 2", "enoent", "not found"].some((needle) => text.includes(needle));
}
