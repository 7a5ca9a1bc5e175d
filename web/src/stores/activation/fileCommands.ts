// The file commands of the frame: open by dialog or path, new, save.
import { encode } from "../../model/documents";
import { emptyMetadata } from "../../model/documents/metadata";
import { asNativeError } from "../../platform/native";
import type { DocumentSet } from "./documentSet";
import { isAbsoluteDocumentPath, pickedPath } from "./paths";
import type { ActivationResult, DocumentData } from "./types";

export interface FilePickers {
  pickSingleFileGrant(): Promise<unknown>;
  pickDocumentDestinationGrant(): Promise<unknown>;
}

const FAILED: ReadonlySet<ActivationResult["status"]> = new Set(["blocked-by-save", "read-failed", "create-failed"]);

/** Opens a path; a failed activation is thrown after it has been shown. */
export async function openFilePath(set: DocumentSet, path: string, replace: boolean): Promise<ActivationResult> {
  const result = await set.requestDocumentActivation({ path, source: "group", disposition: replace ? "replace-open-set" : "add-to-open-set" });
  if (FAILED.has(result.status)) throw (result as { error: unknown }).error;
  return result;
}

/** Asks for a file and opens it; a cancelled dialog does nothing. */
export async function openFile(set: DocumentSet, pickers: FilePickers): Promise<void> {
  const path = pickedPath(await pickers.pickSingleFileGrant());
  if (path !== null) await set.requestDocumentActivation({ path, source: "group" });
}

/** An unsaved, empty entry; saving it asks where it goes. */
export function newFile(set: DocumentSet, now: () => number = Date.now): void {
  const path = `untitled-${now()}.md`;
  set.state.update((s) => ({
    ...s,
    openFiles: [...s.openFiles, { path, name: "Untitled.md", content: "", modified: false }],
    activeFile: path,
    content: "",
    selectedPaths: new Set([path]),
  }));
}

/** The save command: an unsaved document asks for a destination, a saved one is written now. */
export async function saveFile(set: DocumentSet, pickers: FilePickers, log: (message: string, error: unknown) => void = console.error): Promise<void> {
  const { activeFile: path, content, fileDataMap, openFiles } = set.state.get();
  if (path === null || !isAbsoluteDocumentPath(path)) {
    const destination = pickedPath(await pickers.pickDocumentDestinationGrant());
    if (destination === null) return;
    const known = path === null ? undefined : fileDataMap[path];
    const metadata: DocumentData = { ...(known ?? emptyMetadata()), filePath: destination };
    const text = encode({ body: content, metadata });
    const result = await set.createAndActivateDocument({ path: destination, disposition: "replace-open-set" }, text);
    if (result.status === "blocked-by-save" || result.status === "read-failed" || result.status === "create-failed") {
      log("Failed to save file:", result.error);
      set.routeDocumentError(result.error, destination, "save");
    }
    return;
  }
  const id = set.store.findIdByPath(path);
  const entryModified = openFiles.some((entry) => entry.path === path && entry.modified);
  const storeUnsaved = id !== undefined && set.store.get(id)?.persistence.kind !== "clean";
  if (!entryModified && !storeUnsaved) return;
  try {
    await set.saveCurrentFileSilent();
  } catch (error) {
    log("Failed to save file:", error);
    set.routeDocumentError(asNativeError(error, "save"), path, "save");
  }
}
