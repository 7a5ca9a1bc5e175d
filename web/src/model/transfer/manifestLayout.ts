// The layout half of a transfer manifest: the Project and Folder directories
// it recreates and the resource folders its documents own. Each entry must
// name a known root, a safe directory and a place nothing else claims.
import { nameFromFolderName } from "../projectLayout/folderNames";
import { check, isRecord, text } from "./checks";
import { isSafeArchivePath } from "./paths";

export type HierarchyKind = "project" | "group" | "disconnected_group";
export interface ManifestHierarchyEntry {
  kind: HierarchyKind;
  id: string;
  rootId: string;
  relativeDirectory: string;
  projectId?: string;
}
export interface ManifestCompanion {
  rootId: string;
  ownerRelativePath: string;
  relativeDirectory: string;
}

/** What the layout checks need of the already checked roots and documents. */
export interface LayoutContext {
  formatVersion: number;
  rootIds: ReadonlySet<string>;
  documents: readonly { rootId?: string; relativePath: string }[];
}

const onlyMembers = (record: Record<string, unknown>, allowed: readonly string[]) => Object.keys(record).every((key) => allowed.includes(key));

const HIERARCHY_MEMBERS = ["kind", "id", "rootId", "relativeDirectory", "projectId"] as const;
const COMPANION_MEMBERS = ["rootId", "ownerRelativePath", "relativeDirectory"] as const;
const KINDS: readonly HierarchyKind[] = ["project", "group", "disconnected_group"];
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
const MARKDOWN = /\.(md|markdown)$/i;

const place = (rootId: string, relative: string) => `${rootId}\0${relative.toLowerCase()}`;
const parentOf = (relative: string) => relative.slice(0, Math.max(0, relative.lastIndexOf("/")));

function checkLayoutId(id: unknown): asserts id is string {
  check(text(id), "Layout identifier is too long");
  check(!/^\s|\s$/.test(id), "Layout identifier has surrounding whitespace");
  check(!CONTROL.test(id), "Layout identifier contains a control character");
  const bytes = new TextEncoder().encode(id).length;
  check(bytes >= 1 && bytes <= 512, "Layout identifier is too long");
}

function checkDirectoryName(kind: HierarchyKind, directory: string): void {
  const name = directory.slice(directory.lastIndexOf("/") + 1);
  if (kind === "project") {
    check(nameFromFolderName(name, "project") !== null, "Hierarchy directory must have a name ending in -- Project or — Project");
  } else {
    check(nameFromFolderName(name, "group") !== null, "Hierarchy directory must have a name ending in -- Folder, — Folder, -- Group or — Group");
  }
}

export function checkHierarchy(value: unknown, context: LayoutContext): ManifestHierarchyEntry[] | undefined {
  if (value === undefined) return undefined;
  check(Array.isArray(value), "Manifest hierarchy must be a list");
  const directories = new Set<string>();
  const projects = new Map<string, ManifestHierarchyEntry>();
  const folders = new Set<string>();
  const entries = value.map((entry): ManifestHierarchyEntry => {
    check(isRecord(entry) && onlyMembers(entry, HIERARCHY_MEMBERS), "Hierarchy entry holds only kind, id, rootId, relativeDirectory and projectId");
    const { kind, id, rootId, relativeDirectory, projectId } = entry;
    check(KINDS.includes(kind as HierarchyKind), "Hierarchy entry kind must be project, group or disconnected_group");
    checkLayoutId(id);
    check(text(rootId) && context.rootIds.has(rootId), "Hierarchy entry refers to an unknown root");
    check(text(relativeDirectory) && isSafeArchivePath(relativeDirectory), "Archive path must be a safe relative path");
    checkDirectoryName(kind as HierarchyKind, relativeDirectory);
    check(projectId === undefined || (kind === "group" && text(projectId)), "Only an active Folder may refer to a physical Project");
    check(!directories.has(place(rootId, relativeDirectory)), "Duplicate hierarchy directory");
    directories.add(place(rootId, relativeDirectory));
    const checked: ManifestHierarchyEntry = { kind: kind as HierarchyKind, id, rootId, relativeDirectory, ...(text(projectId) ? { projectId } : {}) };
    if (kind === "project") {
      check(!projects.has(id), "Duplicate Project hierarchy identity");
      projects.set(id, checked);
    } else {
      check(!folders.has(id), "Duplicate Folder hierarchy identity");
      folders.add(id);
    }
    return checked;
  });
  for (const entry of entries) {
    if (entry.projectId === undefined) continue;
    const project = projects.get(entry.projectId);
    check(
      project && project.rootId === entry.rootId && parentOf(entry.relativeDirectory).toLowerCase() === project.relativeDirectory.toLowerCase(),
      "Folder hierarchy entry is not a direct child of its Project",
    );
  }
  return entries;
}

const BAD_COMPANION = "Invalid or colliding companion ownership relationship";

/**
 * A companion is the folder a document owns beside itself ("Plan.md" owns
 * "Plan"): it needs its owner in the archive, a place no document, layout
 * directory or other companion claims, no document above it, and an owner
 * that is not a conversation kept inside another companion.
 */
export function checkCompanions(value: unknown, context: LayoutContext, hierarchy: readonly ManifestHierarchyEntry[]): ManifestCompanion[] | undefined {
  if (value === undefined) return undefined;
  check(Array.isArray(value), BAD_COMPANION);
  check(context.formatVersion >= 2 || value.length === 0, BAD_COMPANION);
  const owners = new Set(context.documents.filter((d) => d.rootId !== undefined).map((d) => `${d.rootId}\0${d.relativePath}`));
  const documentPlaces = new Set(context.documents.filter((d) => d.rootId !== undefined).map((d) => place(d.rootId!, d.relativePath)));
  const occupied = new Set([...documentPlaces, ...hierarchy.map((h) => place(h.rootId, h.relativeDirectory))]);
  const companions = value.map((entry): ManifestCompanion => {
    check(isRecord(entry) && onlyMembers(entry, COMPANION_MEMBERS), BAD_COMPANION);
    const { rootId, ownerRelativePath, relativeDirectory } = entry;
    check(text(rootId) && text(ownerRelativePath) && text(relativeDirectory), BAD_COMPANION);
    check(isSafeArchivePath(ownerRelativePath) && isSafeArchivePath(relativeDirectory), BAD_COMPANION);
    const extension = MARKDOWN.exec(ownerRelativePath)?.[0];
    check(extension !== undefined && ownerRelativePath === relativeDirectory + extension, BAD_COMPANION);
    check(owners.has(`${rootId}\0${ownerRelativePath}`) && !occupied.has(place(rootId, relativeDirectory)), BAD_COMPANION);
    for (let above = parentOf(relativeDirectory); above !== ""; above = parentOf(above)) {
      check(!documentPlaces.has(place(rootId, above)), BAD_COMPANION);
    }
    return { rootId, ownerRelativePath, relativeDirectory };
  });
  const directories = new Set<string>();
  for (const companion of companions) {
    const key = place(companion.rootId, companion.relativeDirectory);
    check(!directories.has(key), BAD_COMPANION);
    directories.add(key);
  }
  for (const companion of companions) {
    const segments = companion.ownerRelativePath.split("/");
    for (let i = 1; i < segments.length - 1; i++) {
      const inConversations = segments[i]!.toLowerCase() === "conversations";
      check(!(inConversations && directories.has(place(companion.rootId, segments.slice(0, i).join("/")))), BAD_COMPANION);
    }
  }
  return companions;
}
