// Imported placeholders laid onto a document's Resources for display. The
// stored document keeps its Resources as they were: a placeholder is a view
// of the app state's `resourceGhosts`, so reconnecting one changes one record.
import type { ResourceGhost } from "../appState";
import type { Resource, ResourceGhostMark } from "../documents";
import { transferPathKey } from "./paths";

/**
 * A Resource with a placeholder that has a replacement becomes a file (or
 * stays a folder) at the replacement; one without carries the placeholder
 * mark. The list itself is returned when no placeholder applies.
 */
export function applyResourceGhosts<R extends Resource>(documentPath: string, resources: R[], ghosts: readonly ResourceGhost[]): R[] {
  const key = transferPathKey(documentPath);
  const mine = new Map(ghosts.filter((g) => transferPathKey(g.documentPath) === key).map((g) => [g.resourceId, g]));
  if (mine.size === 0) return resources;
  let changed = false;
  const out = resources.map((resource) => {
    const ghost = mine.get(resource.id);
    if (!ghost) return resource;
    changed = true;
    if (ghost.replacementPath) return { ...resource, type: resource.type === "folder" ? "folder" : "file", url: ghost.replacementPath };
    const mark: ResourceGhostMark = { schemaVersion: 1, id: ghost.id, kind: ghost.kind, originalPath: ghost.originalPath, title: ghost.title, reason: ghost.reason };
    return { ...resource, ghost: mark };
  });
  return changed ? out : resources;
}

/** A document's data with its placeholders applied; the same object when none apply. */
export function withResourceGhosts<D extends { resources: Resource[] }>(documentPath: string, data: D, ghosts: readonly ResourceGhost[]): D {
  const resources = applyResourceGhosts(documentPath, data.resources, ghosts);
  return resources === data.resources ? data : { ...data, resources };
}

/** Every loaded document's data with its placeholders applied; untouched documents keep their objects. */
export function resourceGhostView<D extends { resources: Resource[] }>(dataMap: Readonly<Record<string, D>>, ghosts: readonly ResourceGhost[] | undefined): Readonly<Record<string, D>> {
  if (!ghosts || ghosts.length === 0) return dataMap;
  return Object.fromEntries(Object.entries(dataMap).map(([path, data]) => [path, withResourceGhosts(path, data, ghosts)]));
}

/** The placeholders of one document's Resource. */
export function ghostsOfResource(ghosts: readonly ResourceGhost[], documentPath: string, resourceId: string): ResourceGhost[] {
  const key = transferPathKey(documentPath);
  return ghosts.filter((g) => g.resourceId === resourceId && transferPathKey(g.documentPath) === key);
}

/** What the user chose on this computer for a placeholder. */
export interface LocatedTarget {
  path: string;
  directory: boolean;
}

/**
 * The document's Resources with the placeholder's Resource pointing at the
 * chosen target: a folder, an app (a path ending ".app") or a file. Exactly
 * one Resource may carry the id, or nothing is changed.
 */
export function locatedResources<R extends Resource>(resources: readonly R[], resourceId: string, title: string, target: LocatedTarget): R[] {
  const matching = resources.filter((resource) => resource.id === resourceId).length;
  if (matching !== 1) throw new Error(`Expected one Resource named ${title}, found ${matching}.`);
  const type = target.directory ? "folder" : target.path.toLowerCase().endsWith(".app") ? "app" : "file";
  return resources.map((resource) => {
    if (resource.id !== resourceId) return resource;
    const { ghost: _view, ...stored } = resource;
    return { ...stored, type, url: target.path } as R;
  });
}
