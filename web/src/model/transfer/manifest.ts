// The inspect answer checked again on the page: an archive comes from anyone,
// so a manifest that fails any check is refused as a whole.
import { check, isRecord, text } from "./checks";
import { checkCompanions, checkHierarchy, type ManifestCompanion, type ManifestHierarchyEntry } from "./manifestLayout";
import { isSafeArchivePath, transferPath } from "./paths";

export interface ManifestRoot {
  id: string;
  sourcePath: string;
  archivePrefix: string;
}
export interface ManifestDocument {
  sourcePath: string;
  rootId?: string;
  relativePath: string;
  archivePath: string;
  bytes: number;
  sha256: string;
}
export interface ManifestGhost {
  id: string;
  kind: "file" | "app" | "folder";
  originalPath: string;
  title: string;
  reason: "excluded_from_transfer" | "missing_at_export";
  documentSourcePath?: string;
  documentArchivePath?: string;
  resourceId?: string;
  rootId?: string;
  relativePath?: string;
  [member: string]: unknown;
}
export interface TransferManifest {
  format: "velmar-transfer";
  formatVersion: 1 | 2;
  roots: ManifestRoot[];
  documents: ManifestDocument[];
  ghosts: ManifestGhost[];
  hierarchy?: ManifestHierarchyEntry[];
  companions?: ManifestCompanion[];
  [member: string]: unknown;
}
export interface TransferInspection {
  archiveRevision: string;
  manifest: TransferManifest;
  appStateText: string;
  suggestedFolderName: string;
  [member: string]: unknown;
}

export const REQUIRED_EXCLUSIONS = ["socials_credentials", "native_grants", "calendar_authorization", "derived_caches"] as const;

const noNul = (v: unknown): v is string => text(v) && !v.includes("\0");

function isAbsoluteSource(path: unknown): boolean {
  if (!noNul(path)) return false;
  const form = path.replace(/\\/g, "/");
  return form.startsWith("/") || /^[A-Za-z]:\//.test(form);
}

function checkRoots(value: unknown): ManifestRoot[] {
  check(Array.isArray(value), "Manifest roots must be a list");
  const ids = new Set<string>();
  const prefixes = new Set<string>();
  return value.map((root) => {
    check(isRecord(root) && noNul(root.id) && root.id !== "", "Root id must be a non-empty text without NUL");
    check(isAbsoluteSource(root.sourcePath), "Root source path must be absolute");
    check(text(root.archivePrefix) && isSafeArchivePath(root.archivePrefix), "Archive path must be a safe relative path");
    check(!ids.has(root.id), "Duplicate root id");
    check(!prefixes.has(root.archivePrefix.toLowerCase()), "Duplicate root archive prefix");
    ids.add(root.id);
    prefixes.add(root.archivePrefix.toLowerCase());
    return { id: root.id, sourcePath: transferPath(root.sourcePath as string), archivePrefix: root.archivePrefix };
  });
}

function checkDocuments(value: unknown, roots: readonly ManifestRoot[]): ManifestDocument[] {
  check(Array.isArray(value), "Manifest documents must be a list");
  const rootIds = new Set(roots.map((root) => root.id));
  const sources = new Set<string>();
  const relative = new Set<string>();
  return value.map((doc) => {
    check(isRecord(doc) && isAbsoluteSource(doc.sourcePath), "Document source path must be absolute");
    check(text(doc.relativePath) && isSafeArchivePath(doc.relativePath), "Archive path must be a safe relative path");
    check(/\.(md|markdown)$/i.test(doc.relativePath), "Transfer documents must be Markdown");
    check(text(doc.sha256) && /^[0-9a-f]{64}$/.test(doc.sha256), "SHA-256 must be lowercase hexadecimal");
    check(doc.archivePath === `documents/${doc.sha256}.md`, "Document archive path must be content-addressed by its SHA-256");
    check(typeof doc.bytes === "number" && Number.isSafeInteger(doc.bytes) && doc.bytes >= 0, "Byte count must be a whole number");
    check(doc.rootId === undefined || (text(doc.rootId) && rootIds.has(doc.rootId)), "Document refers to an unknown root");
    check(!sources.has(doc.sourcePath as string), "Duplicate document source path");
    sources.add(doc.sourcePath as string);
    const key = `${doc.rootId ?? ""}\0${doc.relativePath.toLowerCase()}`;
    check(!relative.has(key), "Duplicate root-relative document path");
    relative.add(key);
    return doc as unknown as ManifestDocument;
  });
}

function checkGhosts(value: unknown, roots: readonly ManifestRoot[], documents: readonly ManifestDocument[]): ManifestGhost[] {
  check(Array.isArray(value), "Manifest ghosts must be a list");
  const ids = new Set<string>();
  const locators = new Set<string>();
  const rootIds = new Set(roots.map((root) => root.id));
  // Documents by source path (unique, checked) and how many share each archive path.
  const bySource = new Map(documents.map((doc) => [doc.sourcePath, doc]));
  const sharing = new Map<string, number>();
  for (const doc of documents) sharing.set(doc.archivePath, (sharing.get(doc.archivePath) ?? 0) + 1);
  return value.map((ghost) => {
    check(isRecord(ghost) && text(ghost.id) && ghost.id !== "", "Ghost id must be a non-empty text");
    check(ghost.kind === "file" || ghost.kind === "app" || ghost.kind === "folder", "Ghost kind must be file, app or folder");
    check(ghost.reason === "excluded_from_transfer" || ghost.reason === "missing_at_export", "Ghost reason is unknown");
    check(text(ghost.originalPath) && text(ghost.title), "Ghost needs an original path and a title");
    const resourceLocator = ghost.resourceId !== undefined || ghost.documentSourcePath !== undefined || ghost.documentArchivePath !== undefined;
    const rootLocator = ghost.rootId !== undefined || ghost.relativePath !== undefined;
    check(resourceLocator !== rootLocator, "Ghost must identify either a document Resource or a root-relative asset");
    if (resourceLocator) {
      check(text(ghost.resourceId) && (text(ghost.documentSourcePath) || text(ghost.documentArchivePath)), "Ghost document and Resource locators must be supplied together");
      let match: ManifestDocument | undefined;
      if (text(ghost.documentSourcePath)) {
        match = bySource.get(ghost.documentSourcePath);
        check(match, "Ghost refers to an unknown document source path");
        check(ghost.documentArchivePath === undefined || ghost.documentArchivePath === match.archivePath, "Ghost document source and archive locators disagree");
      } else {
        const matches = typeof ghost.documentArchivePath === "string" ? (sharing.get(ghost.documentArchivePath) ?? 0) : 0;
        check(matches > 0, "Ghost refers to an unknown document archive entry");
        check(matches === 1, "Ghost archive locator is ambiguous without a document source path");
      }
      const locator = `r\0${String(ghost.documentSourcePath ?? ghost.documentArchivePath)}\0${ghost.resourceId}`;
      check(!locators.has(locator), "Duplicate ghost locator");
      locators.add(locator);
    } else {
      check(text(ghost.rootId) && text(ghost.relativePath), "Ghost root and relative-path locators must be supplied together");
      check(rootIds.has(ghost.rootId), "Ghost refers to an unknown root");
      const locator = `a\0${ghost.rootId}\0${ghost.relativePath}`;
      check(!locators.has(locator), "Duplicate ghost locator");
      locators.add(locator);
    }
    check(!ids.has(ghost.id), "Duplicate ghost id");
    ids.add(ghost.id);
    return ghost as ManifestGhost;
  });
}

/** The manifest as the page relies on it; throws with the first reason for refusing it. */
export function checkManifest(value: unknown): TransferManifest {
  check(isRecord(value), "Manifest must be an object");
  check(value.format === "velmar-transfer", "Manifest format must be velmar-transfer");
  check(value.formatVersion === 1 || value.formatVersion === 2, "Manifest format version is not supported");
  check(text(value.exportedAt) && text(value.sourceAppVersion) && value.sourceAppVersion !== "", "Manifest needs its export time and app version");
  check(value.appStateArchivePath === "state/appstate.json", "Manifest app-state path must be state/appstate.json");
  const excluded = value.excluded;
  check(
    Array.isArray(excluded) && excluded.length === REQUIRED_EXCLUSIONS.length && REQUIRED_EXCLUSIONS.every((name, i) => excluded[i] === name),
    "Manifest must declare every required portability exclusion in canonical order",
  );
  const roots = checkRoots(value.roots);
  const documents = checkDocuments(value.documents, roots);
  const ghosts = checkGhosts(value.ghosts ?? [], roots, documents);
  const context = { formatVersion: value.formatVersion, rootIds: new Set(roots.map((root) => root.id)), documents };
  const hierarchy = checkHierarchy(value.hierarchy, context);
  const companions = checkCompanions(value.companions, context, hierarchy ?? []);
  return { ...value, roots, documents, ghosts, ...(hierarchy ? { hierarchy } : {}), ...(companions ? { companions } : {}) } as TransferManifest;
}

/** The whole inspect answer: its revision, manifest, app-state text and folder name. */
export function checkInspection(value: unknown): TransferInspection {
  check(isRecord(value), "Inspection answer must be an object");
  check(text(value.archiveRevision) && value.archiveRevision !== "", "Archive revision is missing");
  check(text(value.appStateText), "Archive app state is missing");
  const name = value.suggestedFolderName;
  check(text(name) && name !== "" && name !== "." && name !== ".." && !/[/\\\0]/.test(name), "Suggested folder name must be one safe path component");
  return { ...value, archiveRevision: value.archiveRevision, manifest: checkManifest(value.manifest), appStateText: value.appStateText, suggestedFolderName: name };
}
