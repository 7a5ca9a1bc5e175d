// appstate.json: decoding every version this build may meet, and encoding the
// in-memory state without losing what a newer build wrote.
import { envelopeText } from "./envelopeText";
import { jsonShapedObject } from "./jsonShape";
import { KEY_REPAIRS } from "./keys";
import { checkLayout, normalizeLayout } from "./projectLayoutCheck";
import { normalizeData, type AppStateCodecCache } from "./normalize";
import { PROJECT_FIELDS, repairFolder } from "./records";
import { scrubSkool } from "./scrub";
import type {
  AppStateData, AppStateDecodeResult, AppStateDiagnostic, AppStateEncodeResult, AppStateEnvelope, LayoutFolder, LayoutProject, ProjectLayout,
} from "./types";
import { isObject, repairList, uniqueBy, type Json } from "./values";

export const SCHEMA_VERSION = 2;

const error = (code: string, message: string, path?: (string | number)[]): AppStateDiagnostic => ({
  code,
  severity: "error",
  message,
  ...(path ? { path } : {}),
});

function malformed(diagnostic: AppStateDiagnostic): AppStateDecodeResult {
  return { kind: "malformed", writeBlocked: true, migrationRequired: false, backupRequired: false, diagnostics: [diagnostic] };
}

/** A pending layout made from the flat Project and Folder lists of an older file. */
function pendingLayout(data: AppStateData): ProjectLayout {
  return normalizeLayout({
    version: 1,
    migrationStatus: "pending",
    projects: data.projects.map((p) => ({
      ...p,
      folderPath: p.folderPath ?? "",
      links: { groupIds: [...p.groupIds], folderPaths: [...p.folderPaths], filePaths: [...p.filePaths] },
    })),
    fileGroups: data.fileGroups.map((f) => ({ ...f, folderPath: f.folderPath ?? "", projectId: null })),
    disconnectedGroups: [],
    activeProjectIds: [...data.activeProjectIds],
  });
}

function withLayout(data: AppStateData, layout: ProjectLayout): AppStateData {
  return { ...data, projectLayout: layout, projects: layout.projects, fileGroups: layout.fileGroups, activeProjectIds: layout.activeProjectIds };
}

function writtenData(data: AppStateData, layout: ProjectLayout): Json {
  return { ...data, projectLayout: layout, projects: [], fileGroups: [], activeProjectIds: [] };
}

function extraMembers(envelope: Json, diagnostics: AppStateDiagnostic[]): Json {
  const { schemaVersion: _version, data: _data, ...extras } = envelope;
  return scrubSkool(extras, [], diagnostics) as Json;
}

/** The envelope as the file would hold it, sharing the data's objects wherever they read back the same. */
function makeEnvelope(extras: Json, data: Json): AppStateEnvelope {
  return jsonShapedObject({ schemaVersion: SCHEMA_VERSION, data, ...extras }) as AppStateEnvelope;
}

function decodeText(input: string | Uint8Array | ArrayBuffer): string | undefined {
  if (typeof input === "string") return input;
  try {
    return new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(input);
  } catch {
    return undefined;
  }
}

/** Never throws: every failure is a `malformed` result with one error. */
export function decodeAppState(input: string | Uint8Array | ArrayBuffer): AppStateDecodeResult {
  try {
    const text = decodeText(input);
    if (text === undefined) return malformed(error("invalid_utf8", "The app-state file is not valid UTF-8 and was not loaded."));
    let root: unknown;
    try {
      root = JSON.parse(text.startsWith("\uFEFF") ? text.slice(1) : text);
    } catch {
      return malformed(error("invalid_json", "The app-state file contains malformed JSON and was not loaded."));
    }
    if (!isObject(root)) return malformed(error("invalid_root", "The app-state root must be a JSON object."));

    if (!Object.hasOwn(root, "schemaVersion")) {
      const { data, diagnostics } = normalizeData(root);
      const layout = pendingLayout(data);
      return {
        kind: "migrated", sourceVersion: 0, writeBlocked: false, migrationRequired: true, backupRequired: true,
        diagnostics: [{ code: "legacy_migrated", severity: "info", message: "Legacy unversioned app state was migrated in memory to schema version 2." }, ...diagnostics],
        envelope: makeEnvelope({}, writtenData(data, layout)),
        data: withLayout(data, layout),
      };
    }

    const version = root.schemaVersion;
    if (typeof version !== "number" || !Number.isSafeInteger(version) || version < 0) {
      return malformed(error("invalid_schema_version", "The app-state schema version is invalid.", ["schemaVersion"]));
    }
    if (!isObject(root.data)) return malformed(error("invalid_data", "The versioned app-state data must be a JSON object.", ["data"]));
    if (version === 0) {
      return malformed(error("unsupported_version", "Explicit schema version 0 is unsupported; only unversioned V0 files can be migrated.", ["schemaVersion"]));
    }
    const raw = root.data;

    if (version > SCHEMA_VERSION) {
      const layoutRepairs: AppStateDiagnostic[] = [];
      const check = checkLayout(scrubbedLayout(raw.projectLayout, layoutRepairs));
      const { projectLayout: _ignored, ...rest } = raw;
      const source = check.ok ? { ...rest, ...mirrorsOf(check.layout) } : rest;
      const { data, diagnostics } = normalizeData(source);
      return {
        kind: "future", sourceVersion: version, writeBlocked: true, migrationRequired: false, backupRequired: false,
        diagnostics: [{ code: "future_version", severity: "warning", message: "This app-state file was created by a newer app version and is read-only." }, ...layoutRepairs, ...diagnostics],
        rawEnvelope: root,
        data: check.ok ? withLayout(data, rebuildLayout(check.layout, data)) : data,
      };
    }

    const diagnostics: AppStateDiagnostic[] = [];
    const extras = extraMembers(root, diagnostics);
    if (version === 1) {
      const normalized = normalizeData(raw);
      const layout = pendingLayout(normalized.data);
      return {
        kind: "migrated", sourceVersion: 1, writeBlocked: false, migrationRequired: true, backupRequired: true,
        diagnostics: [
          { code: "legacy_migrated", severity: "info", message: "Schema version 1 app state was migrated in memory to pending Project layout metadata." },
          ...diagnostics,
          ...normalized.diagnostics,
        ],
        envelope: makeEnvelope(extras, writtenData(normalized.data, layout)),
        data: withLayout(normalized.data, layout),
      };
    }

    if (!Object.hasOwn(raw, "projectLayout")) {
      return malformed(error("invalid_data", "Schema version 2 requires an authoritative Project layout.", ["data", "projectLayout"]));
    }
    const check = checkLayout(scrubbedLayout(raw.projectLayout, diagnostics));
    if (!check.ok) return malformed(error("invalid_data", check.message, ["data", "projectLayout"]));
    const { projectLayout: _layout, ...rest } = raw;
    const normalized = normalizeData({ ...rest, ...mirrorsOf(check.layout) });
    const layout = rebuildLayout(check.layout, normalized.data);
    return {
      kind: "current", sourceVersion: 2, writeBlocked: false, migrationRequired: false, backupRequired: false,
      diagnostics: [...diagnostics, ...normalized.diagnostics],
      envelope: makeEnvelope(extras, writtenData(normalized.data, layout)),
      data: withLayout(normalized.data, layout),
    };
  } catch {
    return malformed(error("codec_failed", "The app-state file could not be decoded safely."));
  }
}

/** The layout lives in the data, so Skool credentials are removed from it as from any other member. */
function scrubbedLayout(layout: unknown, diagnostics: AppStateDiagnostic[]): unknown {
  return scrubSkool(layout, ["data", "projectLayout"], diagnostics);
}

function mirrorsOf(layout: ProjectLayout): Json {
  return { projects: layout.projects, fileGroups: layout.fileGroups, activeProjectIds: layout.activeProjectIds };
}

/** The layout again after the data's repairs (default boards, dropped ids). */
function rebuildLayout(layout: ProjectLayout, data: AppStateData): ProjectLayout {
  const projects = data.projects.map((project): LayoutProject => {
    const before = layout.projects.find((p) => p.id === project.id)!;
    return { ...before, ...project, folderPath: before.folderPath, links: before.links };
  });
  return normalizeLayout({ ...layout, projects, activeProjectIds: data.activeProjectIds });
}

function unknownMembers(value: unknown, known: readonly string[]): Json {
  if (!isObject(value)) return {};
  return Object.fromEntries(Object.entries(value).filter(([key]) => !known.includes(key)));
}

const NESTED_KNOWN: Record<string, readonly string[]> = {
  backupSchedule: ["enabled", "frequency"],
  userProfile: ["displayName", "avatarDataUrl"],
  fileManagerFilters: ["projectId", "groupId", "searchQuery", "searchFields"],
};
const SEARCH_FIELDS = ["name", "content", "notes", "tasks", "resources"];

function overlay(previous: Json, current: unknown): unknown {
  if (current === undefined && Object.keys(previous).length > 0) return { ...previous };
  return isObject(current) ? { ...previous, ...current } : current;
}

/** Prepares the text to write for `record`, keeping what `previous` held that this build does not know. */
export function encodeAppState(record: unknown, previous?: AppStateEnvelope | Json | null, cache?: AppStateCodecCache): AppStateEncodeResult {
  const fail = (message: string): AppStateEncodeResult => ({ kind: "error", writeBlocked: true, diagnostics: [error("encode_failed", message)] });
  try {
    if (!isObject(record)) return fail("App state could not be saved because its data is not an object.");
    if (previous !== undefined && previous !== null && (!isObject(previous) || previous.schemaVersion !== SCHEMA_VERSION || !isObject(previous.data))) {
      return fail("App state could not be saved from an invalid previous envelope.");
    }
    const diagnostics: AppStateDiagnostic[] = [];
    const prevData: Json = previous ? (previous.data as Json) : {};
    const extras = previous ? extraMembers(previous, diagnostics) : {};
    const prevLayout = isObject(prevData.projectLayout) ? prevData.projectLayout : {};
    const prevProjects = Array.isArray(prevLayout.projects) ? prevLayout.projects.filter(isObject) : [];
    const prevFolders = [...(Array.isArray(prevLayout.fileGroups) ? prevLayout.fileGroups : []), ...(Array.isArray(prevLayout.disconnectedGroups) ? prevLayout.disconnectedGroups : [])].filter(isObject);
    const prevProject = (id: string) => prevProjects.find((p) => p.id === id);

    const source: Json = { ...unknownMembers(prevData, [...Object.keys(KEY_REPAIRS), "projectLayout"]), ...record };
    delete source.projectLayout;
    for (const [key, known] of Object.entries(NESTED_KNOWN)) {
      if (Object.hasOwn(source, key)) source[key] = overlay(unknownMembers(prevData[key], known), source[key]);
    }
    if (isObject(source.fileManagerFilters)) {
      const prevFields = isObject(prevData.fileManagerFilters) ? prevData.fileManagerFilters.searchFields : undefined;
      source.fileManagerFilters = { ...source.fileManagerFilters, searchFields: overlay(unknownMembers(prevFields, SEARCH_FIELDS), source.fileManagerFilters.searchFields) };
    }
    if (Array.isArray(source.projects) && prevProjects.length > 0) {
      // Only Projects with members to carry over become new objects, so the cache still knows the others.
      source.projects = source.projects.map((p) => {
        if (!isObject(p) || typeof p.id !== "string") return p;
        const carried = unknownMembers(prevProject(p.id), PROJECT_FIELDS);
        return Object.keys(carried).every((key) => Object.hasOwn(p, key)) ? p : { ...carried, ...p };
      });
    }
    const normalized = normalizeData(source, cache);
    diagnostics.push(...normalized.diagnostics);
    const data = normalized.data;

    const recordLayout = isObject(record.projectLayout) ? record.projectLayout : {};
    const status = recordLayout.migrationStatus === "organized" ? "organized" : "pending";
    const projects = data.projects.map((project): LayoutProject => {
      const before = prevProject(project.id);
      const prevLinks = isObject(before?.links) ? before.links : {};
      const links =
        status === "organized" && project.links
          ? { ...prevLinks, ...project.links }
          : { ...prevLinks, groupIds: project.groupIds, folderPaths: project.folderPaths, filePaths: project.filePaths };
      return {
        ...unknownMembers(before, PROJECT_FIELDS),
        ...project,
        folderPath: project.folderPath ?? (typeof before?.folderPath === "string" ? before.folderPath : ""),
        links: links as LayoutProject["links"],
      };
    });
    const fileGroups = data.fileGroups.map((folder): LayoutFolder => {
      const before = prevFolders.find((f) => f.id === folder.id);
      return {
        ...unknownMembers(before, ["id", "name", "folderPath", "projectId", "filePaths", "createdAt", "color", "boardNavigationEnabled", "socialsDefaultTargets"]),
        ...folder,
        folderPath: folder.folderPath ?? (typeof before?.folderPath === "string" ? before.folderPath : ""),
        projectId: folder.projectId !== undefined ? folder.projectId : typeof before?.projectId === "string" ? before.projectId : null,
      };
    });
    const disconnectedSource = Array.isArray(recordLayout.disconnectedGroups) ? recordLayout.disconnectedGroups : Array.isArray(prevLayout.disconnectedGroups) ? prevLayout.disconnectedGroups : [];
    // Checked as on load: a Folder without an id, or listed twice, would make the written file unreadable.
    const disconnected = uniqueBy(repairList(disconnectedSource, repairFolder), (f) => f.id).map(
      (f): LayoutFolder => ({ ...f, folderPath: f.folderPath ?? "", projectId: null }),
    );
    const built = normalizeLayout({
      ...unknownMembers(prevLayout, ["version", "migrationStatus", "projects", "fileGroups", "disconnectedGroups", "activeProjectIds"]),
      ...unknownMembers(recordLayout, ["version", "migrationStatus", "projects", "fileGroups", "disconnectedGroups", "activeProjectIds"]),
      version: 1,
      migrationStatus: status,
      projects,
      fileGroups,
      disconnectedGroups: disconnected.filter((f) => !fileGroups.some((g) => g.id === f.id)),
      activeProjectIds: data.activeProjectIds,
    });
    const layout = scrubbedLayout(built, diagnostics) as ProjectLayout;
    // Re-reading the text would cost more than the whole save; the envelope shares the
    // record's values instead (dates stay Date objects) and is only read, never changed.
    const envelope = { schemaVersion: SCHEMA_VERSION, data: writtenData(data, layout), ...extras } as AppStateEnvelope;
    return { kind: "prepared", envelope, text: envelopeText(envelope, cache), writeBlocked: false, diagnostics };
  } catch {
    return fail("App state could not be serialized safely.");
  }
}
