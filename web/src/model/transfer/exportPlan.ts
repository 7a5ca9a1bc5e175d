// What a transfer export holds: the source roots and their archive
// prefixes, every Markdown file the app state refers to, the Markdown
// outside every root, and the placeholders for local Resources that cannot travel.
import type { AppStateData, FileTreeNode, ResourceGhost } from "../appState";
import type { Resource } from "../documents";
import { archivePrefixes, isAppBundlePath, isInsideOrSame, isTransferMarkdown, transferPath, transferPathKey } from "./paths";
import { platformWords } from "../../platform/platformWords";

export const MAX_TRANSFER_ITEMS = 100_000;
export const TOO_MANY_ITEMS = "A transfer can include at most 100,000 Markdown files or local Resources.";

export interface SourceRoot {
  id: string;
  sourcePath: string;
  archivePrefix: string;
}

export interface GhostRecord {
  id: string;
  documentSourcePath: string;
  resourceId: string;
  kind: "file" | "app" | "folder";
  originalPath: string;
  title: string;
  reason: "excluded_from_transfer" | "missing_at_export";
}

function folderPathsOf(state: Partial<AppStateData>): string[] {
  const out: string[] = [];
  const add = (value: unknown) => {
    if (typeof value === "string" && value !== "") out.push(value);
  };
  for (const folder of state.fileGroups ?? []) add(folder.folderPath);
  for (const project of state.projects ?? []) {
    add(project.folderPath);
    for (const path of project.folderPaths ?? []) add(path);
    for (const path of project.links?.folderPaths ?? []) add(path);
  }
  const layout = state.projectLayout;
  if (layout) {
    for (const project of layout.projects) {
      add(project.folderPath);
      for (const path of project.links.folderPaths) add(path);
    }
    for (const folder of [...layout.fileGroups, ...layout.disconnectedGroups]) add(folder.folderPath);
  }
  return out;
}

/** The home folder, the tree's top folders and every Folder's and Project's folder, nested ones dropped. */
export function sourceRoots(state: Partial<AppStateData>): SourceRoot[] {
  const candidates = [
    ...(typeof state.homeFolder === "string" && state.homeFolder !== "" ? [state.homeFolder] : []),
    ...(state.fileTree ?? []).filter((node) => node.type === "folder").map((node) => node.path),
    ...folderPathsOf(state),
  ].map(transferPath);
  for (const path of candidates) {
    if (isAppBundlePath(path)) throw new Error(`Cannot export an application bundle as a Markdown library root: ${path}`);
  }
  const unique = [...new Map(candidates.map((path) => [transferPathKey(path), path])).values()];
  unique.sort((a, b) => a.length - b.length || (a < b ? -1 : a > b ? 1 : 0));
  const kept: string[] = [];
  for (const path of unique) if (!kept.some((root) => isInsideOrSame(path, root))) kept.push(path);
  const prefixes = archivePrefixes(kept);
  return kept.map((sourcePath, i) => ({ id: `root-${String(i + 1).padStart(3, "0")}`, sourcePath, archivePrefix: prefixes[i]! }));
}

// The keys of the app state whose Markdown paths a transfer follows.
const REFERENCING_KEYS = [
  "activeFile", "fileTree", "fileGroups", "projects", "projectLayout", "plannerAssignments", "weeklyPlannerData", "boards",
  "backupSelection", "pinnedFiles", "nextFiles", "pinnedNotes", "pinnedTasks", "pinnedResources", "resourceGhosts",
  "repeatingPlannerFiles", "rolloverPlannerFiles", "socialsFilePaths",
] as const;

// Walked without copies of each object's members: the tree alone has a node per note.
function collectMarkdown(value: unknown, out: Set<string>): void {
  if (typeof value === "string") {
    if (value.charCodeAt(0) === 47 && isTransferMarkdown(value)) out.add(transferPath(value));
  } else if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) collectMarkdown(value[i], out);
  } else if (value && typeof value === "object") {
    for (const key in value) if (Object.hasOwn(value, key)) collectMarkdown((value as Record<string, unknown>)[key], out);
  }
}

/**
 * Every Markdown path the saved state refers to, once each, in the order the
 * state names them: the export sorts what it reads once it has the listing's
 * paths too, and sorting ten thousand paths here as well cost more than the walk.
 */
export function referencedMarkdownPaths(state: Partial<AppStateData>): string[] {
  const out = new Set<string>();
  for (const key of REFERENCING_KEYS) collectMarkdown(state[key], out);
  for (const path of out) if (isAppBundlePath(path)) throw new Error(`Cannot export Markdown from inside an application bundle: ${path}`);
  return [...out];
}

/** `sort()`'s own order (UTF-16 code units), given as a comparison: the web
 * view's `sort()` without one turns every element into a text first and
 * takes several times as long on 10,000 paths. */
export function byCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * The paths in the order `sort()` gives them. The plan's paths often arrive
 * in order already, so an ordered list is only checked.
 */
export function sortedPaths(paths: Iterable<string>): string[] {
  const out = [...paths];
  for (let i = 1; i < out.length; i++) if (!(out[i - 1]! < out[i]!)) return out.sort(byCodeUnits);
  return out;
}

export function standaloneMarkdownPaths(paths: readonly string[], roots: readonly SourceRoot[]): string[] {
  // Each root's key and folder prefix once, not once per path.
  const keys = roots.map((root) => transferPathKey(root.sourcePath));
  const folders = keys.map((key) => (key.endsWith("/") ? key : `${key}/`));
  const inside = (path: string) => {
    const key = transferPathKey(path);
    for (let i = 0; i < keys.length; i++) if (key === keys[i] || key.startsWith(folders[i]!)) return true;
    return false;
  };
  return paths.filter((path) => !inside(path)).sort(byCodeUnits);
}

/** The local location of a Resource: a file URL, a drive path or a plain path; none for other addresses. */
export function localLocation(url: string): string | null {
  if (url.startsWith("file://")) {
    try {
      return decodeURIComponent(new URL(url).pathname);
    } catch {
      return null;
    }
  }
  if (url.startsWith("/") || /^[A-Za-z]:[\\/]/.test(url)) return transferPath(url);
  return null;
}

export const ghostId = (documentPath: string, resourceId: string): string =>
  `resource:${encodeURIComponent(documentPath)}:${encodeURIComponent(resourceId)}`;

/**
 * The saved placeholders by document and Resource. After an import a
 * placeholder keeps the id it had on the other computer, so its id cannot be
 * recomputed from the document's new path.
 */
export function ghostsByResource(ghosts: readonly ResourceGhost[]): Map<string, ResourceGhost> {
  return new Map(ghosts.map((g) => [resourceKey(g.documentPath, g.resourceId), g]));
}
const resourceKey = (documentPath: string, resourceId: string) => `${transferPathKey(documentPath)}\u0000${resourceId}`;

/** The Markdown documents linked as file Resources, outside application bundles. */
export function linkedMarkdown(resources: readonly Resource[], ghosts: ReadonlyMap<string, ResourceGhost>, documentPath: string): string[] {
  const out: string[] = [];
  for (const resource of resources) {
    if (resource.type !== "file") continue;
    const ghost = ghosts.get(resourceKey(documentPath, String(resource.id)));
    const location = ghost?.replacementPath ?? localLocation(resource.url);
    if (location === null || !isTransferMarkdown(location)) continue;
    if (isAppBundlePath(location)) throw new Error(`Cannot export a Markdown Resource from inside an application bundle: ${location}`);
    out.push(location);
  }
  return out;
}

/** The placeholders for one document's local Resources. */
export function documentGhosts(
  documentPath: string,
  resources: readonly Resource[],
  existing: ReadonlyMap<string, ResourceGhost>,
  exported: ReadonlySet<string>,
): GhostRecord[] {
  const out: GhostRecord[] = [];
  // A placeholder is found again by its Resource's id, so a local Resource must
  // be the only one of its document with that id, whatever the other's kind.
  const uses = new Map<unknown, number>();
  for (const resource of resources) uses.set(resource.id, (uses.get(resource.id) ?? 0) + 1);
  resources.forEach((resource, index) => {
    if (resource.type !== "file" && resource.type !== "folder" && resource.type !== "app") return;
    const location = localLocation(resource.url);
    if (location === null) return;
    if (typeof resource.id !== "string" || resource.id === "") {
      throw new Error(`Cannot export ${documentPath}: local Resource ${index + 1} needs a non-empty string id. Remove and re-add that local Resource in Velmar, then retry.`);
    }
    if ((uses.get(resource.id) ?? 0) > 1) {
      throw new Error(`Cannot export ${documentPath}: Resource id "${resource.id}" is duplicated. Remove and re-add one duplicate Resource in Velmar, then retry.`);
    }
    const before = existing.get(resourceKey(documentPath, resource.id));
    const target = before?.replacementPath ?? location;
    const markdown = resource.type === "file" && isTransferMarkdown(target);
    const isExported = markdown && exported.has(transferPathKey(target));
    out.push({
      id: before?.id ?? ghostId(documentPath, resource.id),
      documentSourcePath: documentPath,
      resourceId: resource.id,
      kind: resource.type,
      originalPath: isExported ? target : location,
      title: resource.title || location.slice(location.lastIndexOf("/") + 1) || "Missing local resource",
      reason: markdown && !isExported ? "missing_at_export" : (before?.reason ?? "excluded_from_transfer"),
    });
  });
  return out;
}

/** Ghosts that do not point at an exported document: they need sync on the other computer. */
export function ghostsNeedingSync(ghosts: readonly GhostRecord[], exported: ReadonlySet<string>): number {
  return ghosts.filter((ghost) => !(ghost.kind === "file" && exported.has(transferPathKey(ghost.originalPath)))).length;
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** The status line after a successful export. */
export function exportCompleteText(documents: number, needSync: number, reconnect: number, lockedFiles: number): string {
  let text = `Exported ${documents} Markdown ${plural(documents, "file.", "files.")}`;
  text += ` ${needSync} linked non-Markdown ${plural(needSync, "item needs sync.", "items need sync.")}`;
  text += ` ${reconnect} linked Markdown ${plural(reconnect, "reference will reconnect automatically.", "references will reconnect automatically.")}`;
  if (lockedFiles === 1) text += ` 1 locked file was not included; copy it yourself and import your recovery key on the other ${platformWords.computer}.`;
  else if (lockedFiles > 1) text += ` ${lockedFiles} locked files were not included; copy them yourself and import your recovery key on the other ${platformWords.computer}.`;
  return text;
}

/** Locked documents in the file tree, which a transfer leaves behind. */
export function lockedFilesInTree(tree: readonly FileTreeNode[]): number {
  let n = 0;
  const walk = (nodes: readonly FileTreeNode[]) => {
    for (const node of nodes) {
      if (node.type === "file" && /\.mdlock$/i.test(node.path)) n += 1;
      walk(node.children ?? []);
    }
  };
  walk(tree);
  return n;
}
