// New documents: from the inline name prompt, and under a unique name for the
// bubble, the Inbox, boards and duplicates.
import { asNativeError, entryNameProblem } from "../../platform/native";
import { DocumentPathCollisionError } from "../documentStore";
import { createDocumentForMcp } from "./automation";
import type { DocumentSet } from "./documentSet";
import { CREATE_FAILED, CREATION_SUPERSEDED, NO_UNIQUE_NAME } from "./messages";
import { joinPath, markdownFileName, numberedFileName } from "./paths";

/** The first name tried, then `-2` … `-1001`. */
export const UNIQUE_NAME_ATTEMPTS = 1001;

export interface CreatedDocument {
  fileName: string;
  path: string;
  /** False when another navigation superseded it; the file was still created. */
  current: boolean;
}

/**
 * Creates and opens `wantedName` in `folder`, numbering the name while it is
 * taken; with `open` false it is only created, and not made current. Null
 * when the name is empty or invalid (the name check's message is shown).
 */
export async function createUniqueDocument(
  set: DocumentSet,
  showErrorToast: (text: string) => void,
  folder: string,
  wantedName: string,
  text = "",
  open = true,
): Promise<CreatedDocument | null> {
  const problem = entryNameProblem(wantedName);
  if (problem !== null) {
    showErrorToast(problem);
    return null;
  }
  const trimmed = wantedName.trim();
  if (trimmed === "") return null;
  const baseName = markdownFileName(trimmed);
  for (let n = 1; n <= UNIQUE_NAME_ATTEMPTS; n += 1) {
    const fileName = n === 1 ? baseName : numberedFileName(baseName, n);
    const path = joinPath(folder, fileName);
    if (!open) {
      try {
        await createDocumentForMcp(set, path, text, () => undefined);
        return { fileName, path, current: false };
      } catch (error) {
        // Taken on disk, or by a document this page is creating or holds.
        if (error instanceof DocumentPathCollisionError || asNativeError(error).code === "already_exists") continue;
        throw error;
      }
    }
    const result = await set.createAndActivateDocument({ path, disposition: "add-to-open-set" }, text, { preserveCreateIntent: true });
    switch (result.status) {
      case "activated":
        return { fileName, path, current: true };
      case "created-but-superseded":
        return { fileName, path, current: false };
      case "create-failed":
        if (asNativeError(result.error).code === "already_exists") continue;
        // Callers show one sentence for every creation that did not happen; the cause goes to the console.
        console.error("Failed to create file:", result.error);
        throw new Error(CREATION_SUPERSEDED);
      case "blocked-by-save":
      case "read-failed":
        throw result.error;
      default:
        throw new Error(CREATION_SUPERSEDED);
    }
  }
  throw new Error(NO_UNIQUE_NAME);
}

/**
 * Creates the file named in the prompt and opens it: beside the current
 * document from a shortcut, in its place otherwise. Returns the new path, or
 * null when nothing was created (the reason has been shown).
 */
export async function createDocumentFromPrompt(
  set: DocumentSet,
  showErrorToast: (text: string) => void,
  folder: string,
  name: string,
  fromShortcut: boolean,
): Promise<string | null> {
  if (name.trim() === "") return null;
  const problem = entryNameProblem(name);
  if (problem !== null) {
    showErrorToast(problem);
    return null;
  }
  const path = joinPath(folder, markdownFileName(name.trim()));
  const result = await set.createAndActivateDocument(
    { path, disposition: fromShortcut ? "add-to-open-set" : "replace-open-set" },
    "",
    { preserveCreateIntent: true },
  );
  if (result.status === "activated" || result.status === "created-but-superseded") return path;
  if (result.status === "superseded") showErrorToast(CREATION_SUPERSEDED);
  else showErrorToast(CREATE_FAILED);
  return null;
}
