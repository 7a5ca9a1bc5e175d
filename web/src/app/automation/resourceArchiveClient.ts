// The core's resource-archive commands as the archive tools use them.
import type { NativeClient } from "../../platform/native";
import type { ArchivedFile, CreatedArchive, ResourceFolderEntry } from "../../stores/automation";

export interface ResourceArchiveClient {
  resourceFolder(documentPath: string): Promise<ResourceFolderEntry | null>;
  archiveResourceFiles(args: { ownerPath: string; paths: string[]; name: string }): Promise<CreatedArchive>;
  removeArchivedSources(documentPath: string, files: ArchivedFile[]): Promise<{ keptFiles?: string[] }>;
  discardArchive(documentPath: string, archivePath: string): Promise<unknown>;
}

export function resourceArchiveClient(client: NativeClient): ResourceArchiveClient {
  return {
    async resourceFolder(documentPath) {
      const answer = await client.invoke("resource_archive_inventory_v1", { documentPaths: [documentPath], includeFiles: true });
      const entries = Array.isArray(answer) ? answer : Array.isArray((answer as { entries?: unknown })?.entries) ? (answer as { entries: unknown[] }).entries : [];
      return (entries[0] as ResourceFolderEntry | undefined) ?? null;
    },
    archiveResourceFiles: async ({ ownerPath, paths, name }) =>
      (await client.invoke("resource_archive_create_v1", { documentPath: ownerPath, paths, name })) as CreatedArchive,
    removeArchivedSources: async (documentPath, files) =>
      ((await client.invoke("resource_archive_remove_sources_v1", { documentPath, files: files as unknown as Record<string, unknown>[] })) ?? {}) as { keptFiles?: string[] },
    discardArchive: (documentPath, archivePath) => client.invoke("resource_archive_delete_v1", { documentPath, archivePaths: [archivePath] }),
  };
}
