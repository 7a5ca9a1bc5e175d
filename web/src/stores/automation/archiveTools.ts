// The document's Resources folder and archiving its files. An archive made
// before a failed document change is discarded, and the core keeps any source
// file that changed after it was archived.
import type { Resource } from "../../model/documents";
import { fail } from "./errors";
import { documentView } from "./documentView";
import { isInside } from "./workspacePaths";
import type { ToolArgs } from "./toolSchemas";
import type { AutomationWorkspaceService, ToolCallContext } from "./service";

const UNAVAILABLE = "Resource archives are unavailable.";
const KEPT_NOTE = "These files changed after they were archived, so the originals were kept.";

const two = (n: number) => String(n).padStart(2, "0");

/** "2026-03-04 0915 Logo drafts": local date and time, then the name with its white space collapsed. */
export function archiveName(name: string | undefined, now: Date): string {
  const label = (name ?? "").replace(/\s+/g, " ").trim() || "Archive";
  const stamp = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}${two(now.getMinutes())}`;
  return `${stamp} ${label}`;
}

function relativeTo(folder: string, path: string): string {
  return path.startsWith(`${folder}/`) ? path.slice(folder.length + 1) : path;
}

export function archiveTools(service: AutomationWorkspaceService, now: () => number) {
  const s = service;
  return {
    async velmar_list_resource_folder(args: ToolArgs<"velmar_list_resource_folder">, ctx: ToolCallContext) {
      const folderOf = s.resourceFolder ?? fail("unsupported", UNAVAILABLE);
      const doc = await s.readDocument(args.path, ctx);
      const entry = await folderOf(args.path, ctx);
      if (entry === null) return { path: args.path, folder: null, files: [], archives: [] };
      const fileResources = doc.metadata.resources.filter((r) => r.type === "file" && r.deleted !== true);
      return {
        path: args.path,
        version: doc.version,
        folder: entry.folder,
        files: entry.files.map((file) => {
          const relative = relativeTo(entry.folder, file.path);
          const absolute = `${entry.folder}/${relative}`;
          return { path: relative, bytes: file.bytes, resourceIds: fileResources.filter((r) => r.url === absolute).map((r) => r.id) };
        }),
        ...(entry.filesTruncated ? { filesTruncated: true } : {}),
        archives: entry.archives.map((a) => ({ name: a.name, bytes: a.bytes, modifiedAt: new Date(a.modifiedAt).toISOString() })),
      };
    },

    async velmar_archive_resources(args: ToolArgs<"velmar_archive_resources">, ctx: ToolCallContext) {
      const { resourceFolder, archiveResourceFiles, removeArchivedSources, discardArchive } = s;
      if (!resourceFolder || !archiveResourceFiles || !removeArchivedSources || !discardArchive) return fail("unsupported", UNAVAILABLE);
      const doc = await s.readDocument(args.path, ctx);
      if (doc.version !== args.expectedVersion) fail("stale_version", "The document changed. Read it again before archiving.");
      const listed: Resource[] = args.resourceIds.map(
        (id) => doc.metadata.resources.find((r) => r.id === id && r.deleted !== true) ?? fail("resource_not_found", `The resource ${id} does not exist in this document.`),
      );
      const files = listed.filter((r) => r.type === "file");
      let paths: string[] = [];
      let folder = "";
      if (args.paths.length > 0 || files.length > 0) {
        const entry = (await resourceFolder(args.path, ctx)) ?? fail("no_resources_folder", "This document has no Resources folder, so it has nothing to archive.");
        folder = entry.folder;
        for (const file of files) {
          if (file.url === entry.folder || !isInside(file.url, entry.folder)) {
            fail("outside_resources_folder", `${file.title || file.url} is not inside this document's Resources folder, so it can't be archived.`);
          }
        }
        // The core checks again; a path that climbs out or names another folder never reaches it.
        const given = args.paths.map((p) => {
          const absolute = p.startsWith("/") ? p : `${entry.folder}/${p.replace(/^\.\//, "")}`;
          const climbs = absolute.split("/").some((segment) => segment === ".." || segment === ".");
          if (climbs || absolute === entry.folder || !isInside(absolute, entry.folder)) {
            fail("outside_resources_folder", `${p} is not inside this document's Resources folder, so it can't be archived.`);
          }
          return absolute;
        });
        paths = [...new Set([...files.map((f) => f.url), ...given])];
      }
      const archive = paths.length > 0 ? await archiveResourceFiles({ ownerPath: args.path, paths, name: archiveName(args.name, new Date(now())) }, ctx) : null;
      let current = doc;
      const removedResourceIds: string[] = [];
      if (args.removeResources) {
        const archived = new Set(archive?.files.map((f) => f.path) ?? []);
        const drop = (r: Resource) => args.resourceIds.includes(r.id) || (r.type === "file" && archived.has(r.url));
        try {
          current = await s.mutateDocument(args.path, args.expectedVersion, (latest) => {
            removedResourceIds.push(...latest.metadata.resources.filter(drop).map((r) => r.id));
            return { body: latest.body, metadata: { ...latest.metadata, resources: latest.metadata.resources.filter((r) => !drop(r)) } };
          }, ctx);
        } catch (failure) {
          if (archive) await discardArchive(args.path, archive.path, ctx).catch((error: unknown) => console.error("Could not discard an unused archive:", error));
          throw failure;
        }
      }
      const kept = archive ? (await removeArchivedSources(args.path, archive.files, ctx)).keptFiles ?? [] : [];
      return {
        ...documentView(current),
        removedResourceIds,
        archive: archive ? { path: archive.path, bytes: archive.bytes, files: archive.files.map((f) => ({ path: f.entry, bytes: f.bytes })) } : null,
        ...(kept.length > 0 ? { keptFiles: kept.map((k) => relativeTo(folder, k)), note: KEPT_NOTE } : {}),
      };
    },
  };
}
