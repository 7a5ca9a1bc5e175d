// Reads a parsed front-matter mapping into checked, defaulted metadata.
import { normalizeSocial } from "./social";
import {
  ITEM_COLORS, RESOURCE_TYPES, type AiSource, type CloudLink, type ConversationRef, type DocumentMetadata, type ItemColor, type ManagedKey,
  type Note, type Resource, type ResourceType, type Section, type Task, type TaskSection,
} from "./types";
import { isLowerUuidV4 } from "./uuid";

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v : undefined);

export function emptyMetadata(): DocumentMetadata {
  return { notes: [], tasks: [], resources: [] };
}

export function generatedId(prefix: string): string {
  return `${prefix}-${Date.now()}-${Math.random().toString().slice(2)}`;
}

function dateOr(value: unknown, fallback: () => Date): Date {
  if (value instanceof Date && !Number.isNaN(value.getTime())) return value;
  if (typeof value === "string" || typeof value === "number") {
    const date = new Date(value);
    if (!Number.isNaN(date.getTime())) return date;
  }
  return fallback();
}
const now = () => new Date();

function color(v: unknown): ItemColor | undefined {
  return ITEM_COLORS.includes(v as ItemColor) ? (v as ItemColor) : undefined;
}

export function normalizeAiSource(v: unknown): AiSource | undefined {
  if (!isObject(v) || v.version !== 1) return undefined;
  const fields = ["ownerPath", "conversationPath", "conversationId", "messageId", "title"] as const;
  if (!fields.every((f) => typeof v[f] === "string" && (v[f] as string).length <= 4096)) return undefined;
  if (!isLowerUuidV4(v.conversationId) || v.messageId === "") return undefined;
  return { version: 1, ...(Object.fromEntries(fields.map((f) => [f, v[f]])) as Omit<AiSource, "version">) };
}

function common(item: Json, prefix: string) {
  const out: Record<string, unknown> = {
    id: typeof item.id === "string" && item.id !== "" ? item.id : generatedId(prefix),
    createdAt: dateOr(item.createdAt, now),
  };
  for (const key of ["sectionId", "groupId"]) if (typeof item[key] === "string") out[key] = item[key];
  const ai = normalizeAiSource(item.aiSource);
  if (ai) out.aiSource = ai;
  if (item.deleted === true) {
    out.deleted = true;
    out.deletedAt = dateOr(item.deletedAt, now);
  }
  return out;
}

function note(item: Json): Note {
  const out = { ...common(item, "note"), title: text(item.title) ?? "", content: text(item.content) ?? "" } as Note;
  const c = color(item.color);
  if (c) out.color = c;
  return out;
}

function task(item: Json): Task {
  const out = { ...common(item, "task"), content: text(item.content) ?? "", completed: item.completed === true } as Task;
  if (item.completedAt !== undefined && item.completedAt !== null) out.completedAt = dateOr(item.completedAt, now);
  if (typeof item.resourceId === "string") out.resourceId = item.resourceId;
  const c = color(item.color);
  if (c) out.color = c;
  return out;
}

function resource(item: Json): Resource {
  const type: ResourceType = RESOURCE_TYPES.includes(item.type as ResourceType) ? (item.type as ResourceType) : "website";
  const url = text(item.url) ?? "";
  const out = { ...common(item, "resource"), type, title: text(item.title) ?? url, url } as Resource;
  if (typeof item.noteId === "string") out.noteId = item.noteId;
  if (type === "website" && item.autoLoad === true) out.autoLoad = true;
  if (type === "website" && item.autoLoadFile === true) {
    out.autoLoadFile = true;
    if (item.autoLoadFileSite === true) out.autoLoadFileSite = true;
  }
  return out;
}

function section(prefix: string, withColor = false) {
  return (item: Json): Section => {
    const out: TaskSection = {
      id: typeof item.id === "string" && item.id !== "" ? item.id : generatedId(prefix),
      name: text(item.name) ?? "Section",
    };
    const c = withColor ? color(item.color) : undefined;
    if (c) out.color = c;
    return out;
  };
}

function itemGroup(item: Json): Section | undefined {
  if (typeof item.id !== "string" || item.id === "" || typeof item.name !== "string" || item.name.trim() === "") return undefined;
  return { id: item.id, name: item.name };
}

const LISTS: [ManagedKey, (item: Json) => { id: string } | undefined][] = [
  ["notes", note],
  ["tasks", task],
  ["resources", resource],
  ["taskSections", section("section", true)],
  ["noteSections", section("nsec")],
  ["resourceSections", section("rsec")],
  ["itemGroups", itemGroup],
  ["editorSections", section("es")],
];

export function cloudLink(v: unknown): CloudLink | undefined {
  if (!isObject(v) || !isLowerUuidV4(v.id) || !isLowerUuidV4(v.workspace)) return undefined;
  return { id: v.id, workspace: v.workspace, ...(isLowerUuidV4(v.forkedFrom) ? { forkedFrom: v.forkedFrom } : {}) };
}

function conversations(v: unknown): ConversationRef[] | undefined {
  if (!Array.isArray(v)) return undefined;
  const ids = new Set<string>();
  const out: ConversationRef[] = [];
  for (const entry of v) {
    if (!isObject(entry) || !isLowerUuidV4(entry.id) || entry.path !== `Conversations/${entry.id}.md` || ids.has(entry.id)) return undefined;
    ids.add(entry.id);
    out.push({ id: entry.id, path: entry.path });
  }
  return out;
}

export interface NormalizedMetadata {
  metadata: DocumentMetadata;
  invalidKeys: string[];
  itemSources: Partial<Record<ManagedKey, Map<string, Json>>>;
}

export function normalizeMetadata(raw: Json): NormalizedMetadata {
  const metadata = emptyMetadata() as unknown as Record<string, unknown>;
  const itemSources: Partial<Record<ManagedKey, Map<string, Json>>> = {};
  for (const [key, read] of LISTS) {
    if (!Object.hasOwn(raw, key) && key !== "notes" && key !== "tasks" && key !== "resources") continue;
    const sources = new Map<string, Json>();
    const items: unknown[] = [];
    for (const entry of Array.isArray(raw[key]) ? (raw[key] as unknown[]) : []) {
      if (!isObject(entry)) continue;
      const item = read(entry);
      if (!item) continue;
      items.push(item);
      if (!sources.has(item.id)) sources.set(item.id, entry);
    }
    metadata[key] = items;
    itemSources[key] = sources;
  }
  for (const key of ["sectionsEnabled", "noteSectionsEnabled", "resourceSectionsEnabled", "editorTabsEnabled"]) {
    if (Object.hasOwn(raw, key)) metadata[key] = raw[key];
  }
  if (typeof raw.todoDone === "boolean") metadata.todoDone = raw.todoDone;
  if (typeof raw.todoDoneAt === "string") metadata.todoDoneAt = raw.todoDoneAt;
  if (isObject(raw.social)) metadata.social = normalizeSocial(raw.social);

  const invalidKeys: string[] = [];
  if (Object.hasOwn(raw, "cloud")) {
    const link = cloudLink(raw.cloud);
    if (link) metadata.cloud = link;
    const forkedFrom = isObject(raw.cloud) ? raw.cloud.forkedFrom : undefined;
    if (!link || (forkedFrom !== undefined && forkedFrom !== null && !isLowerUuidV4(forkedFrom))) invalidKeys.push("cloud");
  }
  const refs = conversations(raw.conversations);
  if (refs) {
    metadata.conversations = refs;
    itemSources.conversations = new Map(refs.map((r, i) => [r.id, (raw.conversations as Json[])[i]!]));
  }
  return { metadata: metadata as unknown as DocumentMetadata, invalidKeys, itemSources };
}
