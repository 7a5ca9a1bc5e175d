// Turns a stored (or in-memory) data object into the clean app state: every
// key repaired, cross-key references made consistent, repairs reported.
import { fittingBoardId, normalizeBoards, resolveActiveSelection } from "./boards";
import { KEY_REPAIRS, type AppStateKey } from "./keys";
import { scrubSkool } from "./scrub";
import type { AppStateData, AppStateDiagnostic, BoardRecord, FolderRecord, ProjectRecord, SkoolCommunity } from "./types";
import { identicalValue, sameStateValue, type Json } from "./values";

export const REPAIR_MESSAGE = "An invalid persisted value was replaced or clamped to a safe value.";

interface ScrubMemo {
  value: unknown;
  diagnostics: AppStateDiagnostic[];
}
interface RepairMemo {
  input: unknown;
  output: unknown;
  repaired: boolean;
}

/** Remembers work on values whose identity did not change since the last save. */
export interface AppStateCodecCache {
  scrubs: WeakMap<object, ScrubMemo>;
  parses: Map<string, { input: unknown; output: unknown }>;
  repairs: Map<string, RepairMemo>;
  /** Each data member's text in the last save, with the object it was printed from. */
  texts: Map<string, { value: object; text: string }>;
  /** Each member's object in the last save: a copy of it made since counts as that object. */
  members: Map<string, object>;
}

export function createAppStateCache(): AppStateCodecCache {
  return { scrubs: new WeakMap(), parses: new Map(), repairs: new Map(), texts: new Map(), members: new Map() };
}

/**
 * The object the last save had for `key` when `value` is a copy of it: the
 * frame rebuilds its tree on every read of the library, and a rebuilt tree
 * like the saved one then costs one comparison instead of its whole save.
 */
function sameAsBefore(key: string, value: unknown, cache: AppStateCodecCache | undefined): unknown {
  if (cache === undefined || typeof value !== "object" || value === null) return value;
  const before = cache.members.get(key);
  const kept = before !== undefined && identicalValue(before, value) ? before : value;
  cache.members.set(key, kept);
  return kept;
}

function scrubMember(key: string, value: unknown, cache: AppStateCodecCache | undefined): ScrubMemo {
  const cached = typeof value === "object" && value !== null ? cache?.scrubs.get(value) : undefined;
  if (cached) return cached;
  const diagnostics: AppStateDiagnostic[] = [];
  const scrubbed = scrubSkool({ [key]: value }, ["data"], diagnostics) as Json;
  const memo = { value: Object.hasOwn(scrubbed, key) ? scrubbed[key] : undefined, diagnostics };
  if (typeof value === "object" && value !== null) cache?.scrubs.set(value, memo);
  return memo;
}

function repairKey(key: string, value: unknown, cache: AppStateCodecCache | undefined): unknown {
  const cached = cache?.parses.get(key);
  if (cached && typeof value === "object" && value !== null && cached.input === value) return cached.output;
  const output = KEY_REPAIRS[key as AppStateKey](value);
  cache?.parses.set(key, { input: value, output });
  return output;
}

function changedFromStored(key: string, stored: unknown, output: unknown, cache: AppStateCodecCache | undefined): boolean {
  const cached = cache?.repairs.get(key);
  if (cached && cached.input === stored && cached.output === output && typeof stored === "object" && stored !== null) return cached.repaired;
  const repaired = !sameStateValue(stored, output);
  cache?.repairs.set(key, { input: stored, output, repaired });
  return repaired;
}

export interface NormalizedData {
  data: AppStateData;
  diagnostics: AppStateDiagnostic[];
}

export function normalizeData(raw: Json, cache?: AppStateCodecCache): NormalizedData {
  const diagnostics: AppStateDiagnostic[] = [];
  const stored: Json = {};
  for (const [key, member] of Object.entries(raw)) {
    const value = sameAsBefore(key, member, cache);
    const scrub = scrubMember(key, value, cache);
    diagnostics.push(...scrub.diagnostics);
    if (scrub.value !== undefined) stored[key] = scrub.value;
  }

  const data: Json = { ...stored };
  for (const key of Object.keys(KEY_REPAIRS)) {
    const value = repairKey(key, stored[key], cache);
    if (value === undefined) delete data[key];
    else data[key] = value;
  }

  const folders = data.fileGroups as FolderRecord[];
  const folderIds = new Set(folders.map((f) => f.id));
  let projects = (data.projects as ProjectRecord[]).map((p) =>
    p.groupIds.every((id) => folderIds.has(id)) ? p : { ...p, groupIds: p.groupIds.filter((id) => folderIds.has(id)) },
  );
  const projectIds = new Set(projects.map((p) => p.id));

  const filters = data.fileManagerFilters as Json;
  const staleProject = filters.projectId !== null && !projectIds.has(filters.projectId as string);
  const staleGroup = filters.groupId !== null && !folderIds.has(filters.groupId as string);
  if (staleProject || staleGroup) {
    data.fileManagerFilters = { ...filters, ...(staleProject ? { projectId: null } : {}), ...(staleGroup ? { groupId: null } : {}) };
  }

  const active = (data.activeProjectIds as string[]).filter((id) => projectIds.has(id));
  const normalized = normalizeBoards(projects, folders, data.boards as BoardRecord[]);
  projects = normalized.projects;
  const candidate = Object.hasOwn(stored, "activeBoardId") ? (data.activeBoardId as string) : fittingBoardId(projects, normalized.boards, active);
  const selection = resolveActiveSelection(projects, normalized.boards, active, candidate);
  data.projects = projects;
  data.boards = normalized.boards;
  data.activeBoardId = selection.activeBoardId;
  data.activeProjectIds = selection.activeProjectIds;

  const communities = data.skoolCommunities as SkoolCommunity[];
  if (data.skoolCommunityId !== null && !communities.some((c) => c.id === data.skoolCommunityId)) data.skoolCommunityId = null;
  if (!Object.hasOwn(stored, "expandedGroups")) data.expandedGroups = folders.map((f) => f.id);

  for (const key of Object.keys(KEY_REPAIRS)) {
    if (!Object.hasOwn(stored, key)) continue;
    if (changedFromStored(key, stored[key], data[key], cache)) {
      diagnostics.push({ code: "repaired_value", severity: "warning", message: REPAIR_MESSAGE, path: ["data", key] });
    }
  }
  return { data: data as AppStateData, diagnostics };
}
