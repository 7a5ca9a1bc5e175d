// The core's resource-archive commands as the archive tools use them. The
// core names its fields its own way (`archivePath`, `modifiedMs`, `kept`);
// they are read into the tools' shapes here, so a tool never shows an
// archive without a path or stops on a date it cannot read.
import type { NativeClient } from "../../platform/native";
import type { ArchivedFile, CreatedArchive, ResourceFolderEntry } from "../../stores/automation";

export interface ResourceArchiveClient {
  resourceFolder(documentPath: string): Promise<ResourceFolderEntry | null>;
  archiveResourceFiles(args: { ownerPath: string; paths: string[]; name: string }): Promise<CreatedArchive>;
  removeArchivedSources(documentPath: string, files: ArchivedFile[]): Promise<{ keptFiles?: string[] }>;
  discardArchive(documentPath: string, archivePath: string): Promise<unknown>;
}

type Row = Record<string, unknown>;
const rows = (value: unknown): Row[] => (Array.isArray(value) ? value.filter((v): v is Row => typeof v === "object" && v !== null) : []);
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

function malformed(command: string): never {
  throw Object.assign(new Error(`The core answered ${command} without the expected fields.`), { code: "operation_failed" });
}

function folderEntry(row: Row): ResourceFolderEntry {
  return {
    folder: text(row.folder),
    files: rows(row.files).map((file) => ({ path: text(file.path), bytes: count(file.bytes) })),
    filesTruncated: row.filesTruncated === true,
    archives: rows(row.archives).map((archive) => ({ name: text(archive.name), bytes: count(archive.bytes), modifiedAt: count(archive.modifiedMs) })),
  };
}

export function resourceArchiveClient(client: NativeClient): ResourceArchiveClient {
  return {
    async resourceFolder(documentPath) {
      const [entry] = rows(await client.invoke("resource_archive_inventory_v1", { documentPaths: [documentPath], includeFiles: true }));
      return entry && text(entry.folder) !== "" ? folderEntry(entry) : null;
    },
    async archiveResourceFiles({ ownerPath, paths, name }) {
      const answer = (await client.invoke("resource_archive_create_v1", { documentPath: ownerPath, paths, name })) as Row | null;
      if (typeof answer?.archivePath !== "string" || answer.archivePath === "") return malformed("resource_archive_create_v1");
      // Each file keeps the core's token: removing the sources later checks it.
      return { path: answer.archivePath, bytes: count(answer.archiveBytes), files: rows(answer.files) as unknown as ArchivedFile[] };
    },
    async removeArchivedSources(documentPath, files) {
      const answer = (await client.invoke("resource_archive_remove_sources_v1", { documentPath, files: files as unknown as Record<string, unknown>[] })) as Row | null;
      return { keptFiles: Array.isArray(answer?.kept) ? answer.kept.filter((k): k is string => typeof k === "string") : [] };
    },
    discardArchive: (documentPath, archivePath) => client.invoke("resource_archive_delete_v1", { documentPath, archivePaths: [archivePath] }),
  };
}
