// What the user reads when opening, creating or saving a document goes wrong.

export const LOCKED_FOR_AUTOMATION = "Locked files can't be opened by AI or MCP.";
export const SWITCH_FAILED = "Velmar couldn't safely switch files. The current file remains active.";
export const FILE_REMOVED = "That file no longer exists, so it was removed from Velmar views.";
export const DOCUMENT_BUSY = "Resolve the document's pending move or save conflict in Velmar first.";
export const VERSION_CONFLICT = "The document changed. Read it again before editing.";
export const CREATION_SUPERSEDED = "File creation was superseded before the file was reserved.";
export const NO_UNIQUE_NAME = "Could not reserve a unique Markdown filename.";
export const CREATE_FAILED = "Couldn't create file. Pending changes may need attention, or the name is already in use.";

/** The last path segment, "file" when there is none. */
export function displayName(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).pop() ?? "file";
}

export function openFailedText(path: string, missing: boolean, message: string): string {
  const name = displayName(path);
  return missing ? `Couldn't find “${name}” at its saved location.` : `Couldn't open “${name}”. ${message}`;
}

export function saveFailedText(path: string): string {
  return `Couldn't save ${displayName(path)}. Check disk access and try again.`;
}

export function readOnlySaveText(path: string): string {
  return `Couldn't save ${displayName(path)} because the file is read-only. Your changes stay in Velmar, and quitting offers to save a recovery copy.`;
}
