// "Save Recovery Copies": every failed write with known text goes into a
// folder the user picks, under a name that never replaces an existing file.
import { asNativeError } from "../platform/native";
import type { CloseFailure } from "./closeFailures";
import { isoStamp } from "./startup";

const MAX_ATTEMPTS = 100;

/** An exclusive create refused because the name is taken (older builds answer with a revision conflict). */
export const nameTaken = (error: unknown) => ["already_exists", "revision_conflict"].includes(asNativeError(error).code);

export interface RecoveryClient {
  /** The chosen folder, or null when the user cancelled. */
  pickFolder(): Promise<string | null>;
  createTextFileExclusive(path: string, contents: string): Promise<unknown>;
}

function splitName(path: string): { stem: string; extension: string } {
  const name = path.split("/").filter(Boolean).pop() || "Velmar document.md";
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return { stem: name, extension: ".md" };
  return { stem: name.slice(0, dot), extension: name.slice(dot) };
}

export function recoveryFileName(path: string, time: string, attempt: number): string {
  const { stem, extension } = splitName(path);
  return `${stem} (Velmar recovery ${time})${attempt === 1 ? "" : ` ${attempt}`}${extension}`;
}

/** Writes the copies; the status line to show, or null when the user cancelled. */
export async function saveRecoveryCopies(failures: readonly CloseFailure[], client: RecoveryClient, now: () => Date = () => new Date()): Promise<string | null> {
  if (failures.length === 0) return "No queued document payloads were available to export.";
  const writable = failures.filter((f): f is CloseFailure & { content: string } => typeof f.content === "string");
  if (writable.length === 0) return "These failed changes could not be serialized. Retry remains available and Velmar stays open.";
  try {
    const folder = await client.pickFolder();
    if (!folder) return null;
    const base = folder.replace(/\/+$/, "");
    for (const failure of writable) {
      const time = isoStamp(now());
      let written = false;
      for (let attempt = 1; attempt <= MAX_ATTEMPTS && !written; attempt += 1) {
        try {
          await client.createTextFileExclusive(`${base}/${recoveryFileName(failure.path, time, attempt)}`, failure.content);
          written = true;
        } catch (error) {
          if (!nameTaken(error)) throw error;
        }
      }
      if (!written) throw new Error(`Could not reserve a recovery filename for ${recoveryFileName(failure.path, time, 1)}.`);
    }
    const n = writable.length;
    const saved = `Saved ${n} recovery ${n === 1 ? "copy" : "copies"}.`;
    return writable.length < failures.length ? `${saved} Some unserializable changes still require Retry.` : saved;
  } catch (error) {
    console.error("Failed to save recovery copies:", error);
    return "Recovery copies could not be saved. The app remains open.";
  }
}
