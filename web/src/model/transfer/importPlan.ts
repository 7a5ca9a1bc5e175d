// Where an imported archive's files land, which documents and folders it
// declares, and the placeholders its documents carry.
import type { ResourceGhost } from "../appState";
import { joinPath } from "../../platform/paths";
import type { TransferManifest } from "./manifest";
import { transferPath, transferPathKey } from "./paths";

/** Old path to new path, by the longest mapped source that contains it. */
export class PathMapping {
  /** Each source by its comparison key, with its path form and the order it was added in. */
  readonly #sources = new Map<string, { source: string; destination: string; order: number }>();

  add(source: string, destination: string): void {
    if (source === "" || destination === "") throw new Error("Transfer path mappings require non-empty source and destination paths.");
    const key = transferPathKey(source);
    const existing = this.#sources.get(key);
    if (existing) {
      if (existing.destination !== destination) throw new Error(`Transfer source has conflicting destinations: ${source}`);
      return;
    }
    this.#sources.set(key, { source: transferPath(source), destination, order: this.#sources.size });
  }

  /** By the longest source that holds the path, the earliest added among equals. */
  map(path: string | null | undefined): string | null {
    if (typeof path !== "string" || path === "") return null;
    // A source holds the path when it is the path, or the path goes on after it with a
    // slash (or the source is a root ending in one): the path itself or one of its ancestors.
    const key = transferPathKey(path);
    let best: { source: string; destination: string; order: number } | undefined;
    const consider = (candidate: string) => {
      const found = this.#sources.get(candidate);
      if (found && (!best || found.source.length > best.source.length || (found.source.length === best.source.length && found.order < best.order))) best = found;
    };
    consider(key);
    for (let slash = key.indexOf("/"); slash !== -1; slash = key.indexOf("/", slash + 1)) {
      if (slash > 0) consider(key.slice(0, slash));
      consider(key.slice(0, slash + 1));
    }
    if (!best) return null;
    const rest = transferPath(path).slice(best.source.length).replace(/^\/+/, "");
    return rest === "" ? best.destination : joinPath(best.destination, rest);
  }
}

export interface ImportPlan {
  importRoot: string;
  mapping: PathMapping;
  /** Root id to its destination folder. */
  rootDestinations: Map<string, string>;
  declaredDocuments: Set<string>;
  declaredFolders: Set<string>;
}

export function planImport(manifest: TransferManifest, parent: string, folderName: string): ImportPlan {
  const importRoot = joinPath(parent, folderName);
  const mapping = new PathMapping();
  const rootDestinations = new Map<string, string>();
  for (const root of manifest.roots) {
    const destination = joinPath(importRoot, root.archivePrefix);
    rootDestinations.set(root.id, destination);
    mapping.add(root.sourcePath, destination);
  }
  const declaredDocuments = new Set<string>();
  const declaredFolders = new Set<string>();
  const addFoldersUpTo = (path: string, rootDestination: string) => {
    for (let folder = path.slice(0, path.lastIndexOf("/")); folder.length >= rootDestination.length; folder = folder.slice(0, folder.lastIndexOf("/"))) {
      declaredFolders.add(folder);
    }
  };
  for (const doc of manifest.documents) {
    if (doc.rootId === undefined) throw new Error(`Transfer document has no source root: ${doc.sourcePath}`);
    const rootDestination = rootDestinations.get(doc.rootId);
    if (rootDestination === undefined) throw new Error(`Transfer document refers to unknown root: ${doc.rootId}`);
    const destination = joinPath(rootDestination, doc.relativePath);
    mapping.add(doc.sourcePath, destination);
    declaredDocuments.add(destination);
    addFoldersUpTo(destination, rootDestination);
  }
  for (const entry of manifest.hierarchy ?? []) {
    const rootDestination = rootDestinations.get(entry.rootId);
    if (rootDestination === undefined) throw new Error(`Transfer hierarchy refers to an unknown root: ${entry.rootId}`);
    const folder = joinPath(rootDestination, entry.relativeDirectory);
    declaredFolders.add(folder);
    addFoldersUpTo(folder, rootDestination);
  }
  return { importRoot, mapping, rootDestinations, declaredDocuments, declaredFolders };
}

/** The placeholders of the imported documents, rebuilt from the manifest. */
export function importedGhosts(manifest: TransferManifest, plan: ImportPlan): ResourceGhost[] {
  const out: ResourceGhost[] = [];
  // The first document of each source path and of each archive path, as a search from the start finds them.
  const bySource = new Map<string, TransferManifest["documents"][number]>();
  const byArchive = new Map<string, TransferManifest["documents"][number]>();
  for (const d of manifest.documents) {
    if (!bySource.has(d.sourcePath)) bySource.set(d.sourcePath, d);
    if (!byArchive.has(d.archivePath)) byArchive.set(d.archivePath, d);
  }
  for (const ghost of manifest.ghosts) {
    if (typeof ghost.resourceId !== "string") continue;
    const doc = typeof ghost.documentSourcePath === "string" ? bySource.get(ghost.documentSourcePath) : byArchive.get(ghost.documentArchivePath ?? "");
    const documentPath = doc ? plan.mapping.map(doc.sourcePath) : null;
    if (documentPath === null || !plan.declaredDocuments.has(documentPath)) {
      throw new Error(`Transfer path is not declared by the archive: ${String(ghost.documentSourcePath ?? ghost.documentArchivePath)}`);
    }
    const linked = ghost.kind === "file" ? bySource.get(ghost.originalPath) : undefined;
    const replacement = linked ? plan.mapping.map(linked.sourcePath) : null;
    out.push({
      id: ghost.id,
      documentPath,
      resourceId: ghost.resourceId,
      originalPath: ghost.originalPath,
      kind: ghost.kind,
      title: ghost.title,
      reason: ghost.reason,
      ...(replacement ? { replacementPath: replacement } : {}),
    });
  }
  return out;
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** The confirmation asked before an import. */
export function importQuestion(manifest: TransferManifest): string {
  const documents = manifest.documents.length;
  const sources = new Set(manifest.documents.map((d) => d.sourcePath));
  const reconnect = manifest.ghosts.filter((g) => g.kind === "file" && sources.has(g.originalPath)).length;
  const local = manifest.ghosts.length - reconnect;
  return (
    `Import ${documents} Markdown ${plural(documents, "file", "files")} and the portable profile and settings?\n\n` +
    ` ${local} linked local ${plural(local, "item becomes a Needs sync placeholder.", "items become Needs sync placeholders.")}` +
    ` ${reconnect} linked Markdown ${plural(reconnect, "reference reconnects automatically.", "references reconnect automatically.")}` +
    " Your current library will not be overwritten, and Velmar will keep a recovery copy of its current settings before switching."
  );
}
