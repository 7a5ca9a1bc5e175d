// The store's only way to the disk, so tests can run it over memory.
import { textChange } from "../../model/documents";
import { basename, parentPath } from "../../platform/paths";
import { asNativeError, isLockedPath, NativeClientError, type NativeClient, type TextSnapshot } from "../../platform/native";

// From this length on a save sends only the stretch that changed since the
// text the file last held: sending a long text costs the page's thread tens
// of milliseconds, which a key typed meanwhile waits behind.
export const CHANGE_SAVE_MIN_CHARS = 64 * 1024;

export interface DocumentFileAdapter {
  read(path: string): Promise<TextSnapshot>;
  /**
   * Writes only when the file still has `revision`; answers the new revision.
   * `base`, when known, is the text the file holds at that revision.
   */
  write(path: string, contents: string, revision: string, base?: string): Promise<string>;
  createExclusive(path: string, contents: string): Promise<string>;
  /** Renames within the parent folder; `expectedEntryToken` guards against a replaced entry. */
  rename(path: string, newPath: string, expectedEntryToken?: string | null): Promise<void>;
}

function splitDocumentPath(path: string): { parent: string; name: string } {
  const parent = parentPath(path);
  const name = basename(path);
  if (parent === "" || name === "") {
    throw new NativeClientError("invalid_path", `Document path must have a parent and file name: ${path}`, { path, operation: "rename" });
  }
  return { parent, name };
}

export function nativeDocumentFileAdapter(client: NativeClient): DocumentFileAdapter {
  return {
    read: (path) => client.readTextSnapshot(path),
    write: async (path, contents, revision, base) => {
      if (base !== undefined && contents.length >= CHANGE_SAVE_MIN_CHARS && !isLockedPath(path)) {
        try {
          return (await client.patchTextSnapshot(path, base.length, textChange(base, contents), revision)).revision;
        } catch (error) {
          // The file's text is not the one the change was made to, though
          // its revision is: the whole text is written instead.
          if (asNativeError(error).code !== "invalid_path") throw error;
        }
      }
      return (await client.writeTextSnapshot(path, contents, { kind: "match", revision })).revision;
    },
    createExclusive: async (path, contents) => {
      try {
        const receipt = await client.createTextFileExclusive(path, contents);
        if (typeof receipt?.revision !== "string") throw new Error("Native create returned an invalid receipt.");
        return receipt.revision;
      } catch (error) {
        throw asNativeError(error, "create");
      }
    },
    rename: async (path, newPath, expectedEntryToken) => {
      const from = splitDocumentPath(path);
      const to = splitDocumentPath(newPath);
      if (from.parent !== to.parent) {
        throw new NativeClientError("invalid_path", "Document rename must stay inside its current parent folder.", { path, operation: "rename" });
      }
      let result: unknown;
      try {
        result = await client.invoke("rename_entry_v2", { path, newName: to.name, expectedEntryToken: expectedEntryToken ?? client.entryTokens.get(path) ?? null });
      } catch (error) {
        throw asNativeError(error, "rename");
      }
      client.remapPath(path, newPath);
      const entryToken = (result as { entryToken?: unknown } | null)?.entryToken;
      if (typeof entryToken === "string") client.entryTokens.set(newPath, entryToken);
    },
  };
}
