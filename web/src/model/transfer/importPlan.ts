// Where an imported archive's files land, which documents and folders it
// declares, and the placeholders its documents carry.
import type { ResourceGhost } from "../appState";
import { joinPath } from "../../platform/paths";
import type { TransferManifest } from "./manifest";
import { isInsideOrSame, transferPath, transferPathKey } from "./paths";

/** Old path to new path, by the longest mapped source that contains it. */
export class PathMapping {
  readonly #pairs: [string, string][] = [];

  add(source: string, destination: string): void {
    if (source === "" || destination === "") throw new Error("Transfer path mappings require non-empty source and destination paths.");
    const key = transferPathKey(source);
    const existing = this.#pairs.find(([s]) => transferPathKey(s) === key);
    if (existing) {
      if (existing[1] !== destination) throw new Error(`Transfer source has conflicting destinations: ${source}`);
      return;
    }
    this.#pairs.push([transferPath(source), destination]);
    this.#pairs.sort((a, b) => b[0].length - a[0].length);
  }

  map(path: string | null | undefined): string | null {
    if (typeof path !== "string" || path === "") return null;
    for (const [source, destination] of this.#pairs) {
      if (!isInsideOrSame(path, source)) continue;
      const rest = transferPath(path).slice(source.length).replace(/^\/+/, "");
      return rest === "" ? destination : joinPath(destination, rest);
    }
    return null;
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
  for (const ghost of manifest.ghosts) {
    if (typeof ghost.resourceId !== "string") continue;
    const doc = manifest.documents.find((d) =>
      typeof ghost.documentSourcePath === "string" ? d.sourcePath === ghost.documentSourcePath : d.archivePath === ghost.documentArchivePath,
    );
    const documentPath = doc ? plan.mapping.map(doc.sourcePath) : null;
    if (documentPath === null || !plan.declaredDocuments.has(documentPath)) {
      throw new Error(`Transfer path is not declared by the archive: ${String(ghost.documentSourcePath ?? ghost.documentArchivePath)}`);
    }
    const linked = ghost.kind === "file" ? manifest.documents.find((d) => d.sourcePath === ghost.originalPath) : undefined;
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
