// The conversation store's way to the disk beyond the document store: the
// owner's conversation folder and exclusive creation of conflict copies.
import { asNativeError, type NativeClient } from "../../platform/native";

export interface ConversationDirectoryListing {
  /** The owner's resource folder; null when it has none (and none was made). */
  directory: string | null;
  /** "<directory>/Conversations/<id>.md" of every conversation file present. */
  paths: string[];
  /** Path to entry token, so unchanged files need not be read again. */
  revisions?: Record<string, string>;
}

export interface ConversationStorage {
  directory(ownerPath: string, create: boolean): Promise<ConversationDirectoryListing>;
  /** Answers the new file's revision; fails when anything is at `path`. */
  createExclusive(path: string, contents: string): Promise<string>;
}

function asListing(value: unknown): ConversationDirectoryListing {
  const record = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  const paths = Array.isArray(record.paths) ? record.paths.filter((p): p is string => typeof p === "string") : [];
  const revisions = typeof record.revisions === "object" && record.revisions !== null ? (record.revisions as Record<string, string>) : undefined;
  return { directory: typeof record.directory === "string" ? record.directory : null, paths, ...(revisions ? { revisions } : {}) };
}

export function nativeConversationStorage(client: NativeClient): ConversationStorage {
  return {
    directory: async (ownerPath, create) => {
      try {
        return asListing(await client.invoke("conversation_directory", { ownerPath, create }));
      } catch (error) {
        throw asNativeError(error, "conversation_directory");
      }
    },
    createExclusive: async (path, contents) => (await client.createTextFileExclusive(path, contents)).revision,
  };
}
