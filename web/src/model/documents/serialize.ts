// Metadata back into the plain values stored in front matter. Each item is
// written over the object it was read from, so keys we do not know survive.
import { SOCIAL_KEYS } from "./social";
import { MANAGED_KEYS, type DocumentMetadata, type FrontMatterSource, type ManagedKey } from "./types";

type Json = Record<string, unknown>;

const COMMON = ["id", "createdAt", "sectionId", "groupId", "deleted", "deletedAt"];
export const KNOWN_ITEM_KEYS: Partial<Record<ManagedKey, readonly string[]>> = {
  notes: [...COMMON, "title", "content", "color"],
  tasks: [...COMMON, "content", "completed", "completedAt", "resourceId", "color"],
  resources: [...COMMON, "type", "title", "url", "noteId", "autoLoad", "autoLoadFile", "autoLoadFileSite", "iconDataUrl"],
  taskSections: ["id", "name", "color"],
  noteSections: ["id", "name"],
  resourceSections: ["id", "name"],
  itemGroups: ["id", "name"],
  editorSections: ["id", "name"],
  conversations: ["id", "path"],
};

const ONLY_WHEN_TRUE = new Set(["autoLoad", "autoLoadFile", "autoLoadFileSite", "requestPrepared", "mediaPendingSync", "createAttemptInvalid"]);

function plain(value: unknown): unknown {
  if (value instanceof Date) return value.toISOString();
  if (Array.isArray(value)) return value.map(plain);
  if (typeof value === "object" && value !== null) {
    const out: Json = {};
    for (const [k, v] of Object.entries(value)) if (v !== undefined) out[k] = plain(v);
    return out;
  }
  return value;
}

function writeOver(stored: Json | undefined, known: readonly string[], item: Json): Json {
  const out: Json = {};
  for (const [k, v] of Object.entries(stored ?? {})) if (!known.includes(k) && k !== "aiSource") out[k] = v;
  for (const [k, v] of Object.entries(item)) {
    if (v === undefined || (ONLY_WHEN_TRUE.has(k) && v !== true)) continue;
    out[k] = plain(v);
  }
  return out;
}

/** The stored value of one managed key, or undefined when the key is to be absent. */
export function serializeKey(metadata: DocumentMetadata, key: ManagedKey, source?: FrontMatterSource): unknown {
  const value = metadata[key];
  if (value === undefined) return undefined;
  const known = KNOWN_ITEM_KEYS[key];
  if (known) {
    const sources = source?.itemSources[key];
    return (value as Json[]).map((item) => writeOver(sources?.get(item.id as string), known, item));
  }
  if (key === "social") {
    const stored = source?.rawMetadata.social;
    return writeOver(typeof stored === "object" && stored !== null ? (stored as Json) : undefined, SOCIAL_KEYS, value as Json);
  }
  return plain(value);
}

/** True when the document carries anything worth a front-matter block. */
export function hasMetadata(metadata: DocumentMetadata): boolean {
  const lists = ["notes", "tasks", "resources", "taskSections", "noteSections", "resourceSections", "itemGroups", "editorSections"] as const;
  if (lists.some((k) => (metadata[k]?.length ?? 0) > 0)) return true;
  const set = ["sectionsEnabled", "noteSectionsEnabled", "resourceSectionsEnabled", "editorTabsEnabled", "todoDoneAt"] as const;
  if (set.some((k) => metadata[k] !== undefined && metadata[k] !== null)) return true;
  return metadata.todoDone !== undefined || metadata.social !== undefined || metadata.cloud !== undefined || metadata.conversations !== undefined;
}

/** Every managed key's stored value, empty item lists left out. */
export function serializeMetadata(metadata: DocumentMetadata, source?: FrontMatterSource): Json {
  if (!hasMetadata(metadata)) return {};
  const out: Json = {};
  for (const key of MANAGED_KEYS) {
    const value = serializeKey(metadata, key, source);
    if (value === undefined) continue;
    if ((key === "notes" || key === "tasks" || key === "resources") && (value as unknown[]).length === 0) continue;
    out[key] = value;
  }
  return out;
}
