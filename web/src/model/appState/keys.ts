// One repair per known data key: a usable value is kept (cleaned), anything
// else becomes the key's default. Undefined means the key is left out.
import { isAcceptableAvatar } from "./avatar";
import {
  repairBoard, repairFolder, repairGhost, repairProject, repairTree, repairWeek, isWeekday,
} from "./records";
import { CHOICES, FALSE_FLAGS, NULLABLE_STRINGS, NUMBER_CHOICES, NUMBERS, ORDERED_SETS, PATH_LISTS, STRING_DEFAULTS, STRING_LISTS, TRUE_FLAGS } from "./schema";
import { PLANNER_MODULE_KINDS, type PlannerModuleRecord } from "./types";
import {
  choice, clampNumber, firstChars, isAbsolutePath, isDayKey, isNonEmptyString, isObject, lastEntries, repairList, uniqueBy, uniqueStrings, type Json,
} from "./values";

export type KeyRepair = (value: unknown) => unknown;

function objectEntries(value: unknown): [string, unknown][] {
  return isObject(value) ? Object.entries(value) : [];
}

function mapValues(value: unknown, repair: (v: unknown, key: string) => unknown, keepKey: (key: string) => boolean = () => true): Json {
  const out: Json = {};
  for (const [key, v] of objectEntries(value)) {
    if (!keepKey(key)) continue;
    const repaired = repair(v, key);
    if (repaired !== undefined) out[key] = repaired;
  }
  return out;
}

function orderedSet(value: unknown, canonical: readonly string[], legacy: (v: unknown) => unknown = (v) => v): string[] {
  if (!Array.isArray(value)) return [...canonical];
  const known = [...new Set(value.map(legacy).filter((v): v is string => canonical.includes(v as string)))];
  return known.length === 0 ? [...canonical] : [...known, ...canonical.filter((v) => !known.includes(v))];
}

const leftTabLegacy = (v: unknown) => (v === "files" ? "next" : v === "today" ? undefined : v);

function withBooleans(value: unknown, keys: readonly string[], defaults: boolean): Json {
  const source = isObject(value) ? value : {};
  const out: Json = { ...source };
  for (const key of keys) out[key] = typeof source[key] === "boolean" ? source[key] : defaults;
  return out;
}

const nullableString = (v: unknown) => (typeof v === "string" ? v : null);

function repairTableWidths(value: unknown): Json {
  const entries = objectEntries(value).flatMap(([path, records]): [string, unknown][] => {
    if (!isAbsolutePath(path)) return [];
    const repaired = repairList(records, (r) => {
      if (!isObject(r) || !Number.isInteger(r.index) || (r.index as number) < 0 || (r.index as number) > 99) return undefined;
      if (typeof r.header !== "string" || r.header.length < 1 || r.header.length > 32) return undefined;
      if (!Array.isArray(r.widths) || r.widths.length < 1 || r.widths.length > 64) return undefined;
      const widths = r.widths.map((w) => (Number.isInteger(w) && (w as number) >= 16 && (w as number) <= 5000 ? (w as number) : null));
      return widths.some((w) => w !== null) ? { index: r.index, header: r.header, widths } : undefined;
    }).slice(0, 100);
    return [[path, repaired]];
  });
  return lastEntries(entries, 2000);
}

/** Host without "www.", port, path without trailing slashes and query: one key per address. */
export function addressKey(url: string, hostOnly = false): string | undefined {
  try {
    const parsed = new URL(url);
    const host = parsed.hostname.toLowerCase().replace(/^www\./, "");
    if (hostOnly) return host;
    return `${host}:${parsed.port}${parsed.pathname.replace(/\/+$/, "")}${parsed.search}`;
  } catch {
    return undefined;
  }
}

const isHttpUrl = (v: unknown, max: number): v is string => typeof v === "string" && v.length <= max && /^https?:\/\//i.test(v) && addressKey(v) !== undefined;

/** As many quick links as the app state keeps. */
export const QUICK_LINKS_MAX = 100;

function repairQuickLinks(value: unknown): Json[] {
  const seenKeys = new Set<string>();
  const links = uniqueBy(
    repairList(value, (l) => (isObject(l) && isNonEmptyString(l.id) && isHttpUrl(l.url, 16_384) ? l : undefined)),
    (l) => l.id as string,
  ).filter((l) => {
    const key = addressKey(l.url as string)!;
    if (seenKeys.has(key)) return false;
    seenKeys.add(key);
    return true;
  });
  return links.slice(0, QUICK_LINKS_MAX).map((l) => ({
    id: l.id,
    url: l.url,
    title: typeof l.title === "string" ? firstChars(l.title, 200) : "",
    ...(isHttpUrl(l.icon, 2048) ? { icon: l.icon } : {}),
  }));
}

function repairProjectPages(value: unknown): Json[] {
  const perProject = new Map<string, Set<string>>();
  return repairList(value, (p) => {
    if (!isObject(p) || !isNonEmptyString(p.projectId) || typeof p.url !== "string") return undefined;
    const url = p.url.trim();
    if (url === "" || url.length > 16_384) return undefined;
    const site = p.site === true;
    const key = `${site ? "site" : "page"}\0${addressKey(url, site) ?? url}`;
    const seen = perProject.get(p.projectId) ?? new Set<string>();
    perProject.set(p.projectId, seen);
    if (seen.has(key) || seen.size >= 200) return undefined;
    seen.add(key);
    return { projectId: p.projectId, url, title: typeof p.title === "string" ? firstChars(p.title, 200) : "", ...(site ? { site: true } : {}) };
  });
}

function repairTrustedApps(value: unknown): Json[] {
  const apps = repairList(value, (a) => {
    if (!isObject(a) || typeof a.bundleId !== "string") return undefined;
    const bundleId = a.bundleId.trim();
    if (bundleId.length < 1 || bundleId.length > 255) return undefined;
    const name = typeof a.name === "string" ? firstChars(a.name.trim(), 80) : "";
    return { bundleId, name: name || bundleId };
  });
  return uniqueBy(apps, (a) => a.bundleId).slice(0, 200);
}

function repairExternalSites(value: unknown): string[] {
  const hosts = uniqueStrings(
    Array.isArray(value) ? value.map((v) => (typeof v === "string" ? v.trim().toLowerCase().replace(/^www\./, "") : v)) : [],
    (h) => /^[a-z0-9.-]{1,255}$/.test(h),
  );
  return hosts.slice(0, 500);
}

/** A stored module list cleaned (unknown kinds dropped, the first of an id kept), or undefined when it is not a list. */
export function normalizePlannerModules(value: unknown): PlannerModuleRecord[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const modules = repairList(value, (m): PlannerModuleRecord | undefined => {
    if (!isObject(m) || !isNonEmptyString(m.id) || !PLANNER_MODULE_KINDS.includes(m.kind as PlannerModuleRecord["kind"])) return undefined;
    return {
      id: m.id,
      kind: m.kind as PlannerModuleRecord["kind"],
      ...(m.hidden === true ? { hidden: true as const } : {}),
      ...(typeof m.pagesEnabled === "boolean" ? { pagesEnabled: m.pagesEnabled } : {}),
      ...(m.eventsViewMode === "today" || m.eventsViewMode === "upcoming" || m.eventsViewMode === "week" ? { eventsViewMode: m.eventsViewMode } : {}),
      ...(Array.isArray(m.eventsCalendarIds) ? { eventsCalendarIds: uniqueStrings(m.eventsCalendarIds) } : {}),
    };
  });
  return uniqueBy(modules, (m) => m.id);
}

let systemZone: string | undefined;

/** Asked once per page: the answer is slow to build and only fills in for an unusable stored zone. */
export function systemTimeZone(): string {
  if (systemZone === undefined) {
    try {
      systemZone = Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
    } catch {
      systemZone = "UTC";
    }
  }
  return systemZone;
}

// Building a formatter is slow; zone names are few, so remember the answers.
const knownZones = new Map<string, boolean>();

export function isKnownTimeZone(value: unknown): value is string {
  if (!isNonEmptyString(value)) return false;
  let known = knownZones.get(value);
  if (known === undefined) {
    try {
      new Intl.DateTimeFormat("en-US", { timeZone: value });
      known = true;
    } catch {
      known = false;
    }
    if (knownZones.size < 1000) knownZones.set(value, known);
  }
  return known;
}

const viewChoice = (v: unknown) => (v === "file" || v === "folder" || v === "project" ? v : undefined);

function repairViewByTab(value: unknown): Json {
  return lastEntries(Object.entries(mapValues(value, viewChoice, (k) => k !== "" && !k.includes("\0"))), 200);
}

function repairHiddenByKey(value: unknown): Json {
  const lists = mapValues(value, (v) => {
    const list = uniqueStrings(v, (s) => s !== "").slice(0, 2000);
    return list.length > 0 ? list : undefined;
  }, (k) => k !== "");
  return lastEntries(Object.entries(lists), 200);
}

const repairCustomOff = (v: unknown) => {
  const list = uniqueStrings(v, (s) => s !== "");
  return list.slice(Math.max(0, list.length - 200));
};

function repairEditorProjectSettings(v: unknown): Json | undefined {
  if (!isObject(v)) return undefined;
  const flag = (key: string, fallback: boolean) => (typeof v[key] === "boolean" ? v[key] : fallback);
  return {
    view: choice(v.view, CHOICES.editorView),
    showEmpty: flag("showEmpty", false),
    grid: flag("grid", false),
    gridColumns: clampNumber(v.gridColumns, 0, 0, 6, true),
    showOutline: flag("showOutline", false),
    canvasMode: flag("canvasMode", false),
    rawMode: flag("rawMode", false),
    markdownColors: flag("markdownColors", true),
    headingMarks: flag("headingMarks", false),
  };
}

function repairRightPanelProjectSettings(v: unknown): Json | undefined {
  if (!isObject(v)) return undefined;
  const flag = (key: string, fallback: boolean) => (typeof v[key] === "boolean" ? v[key] : fallback);
  return {
    view: choice(v.view, CHOICES.rightPanelView),
    tabbedMode: flag("tabbedMode", false),
    condensed: flag("condensed", false),
    oneColumnMode: choice(v.oneColumnMode, CHOICES.rightPanelOneColumn),
    unsectionedAtBottom: flag("unsectionedAtBottom", false),
    hideCompleted: flag("hideCompleted", false),
    taskViewMode: choice(v.taskViewMode, CHOICES.taskViewMode),
    taskOrder: choice(v.taskOrder, CHOICES.taskOrder),
    pinnedTasksAtBottom: flag("pinnedTasksAtBottom", false),
    hideLinkedNotes: flag("hideLinkedNotes", false),
    hideCanvasImages: flag("hideCanvasImages", false),
    resourceOrderByType: flag("resourceOrderByType", false),
    resourceClickAction: choice(v.resourceClickAction, CHOICES.resourceClickAction),
    noteTimestamps: choice(v.noteTimestamps, CHOICES.noteTimestamps),
    taskTimestamps: choice(v.taskTimestamps, CHOICES.taskTimestamps),
    resourceTimestamps: choice(v.resourceTimestamps, CHOICES.resourceTimestamps),
  };
}

const pinnedItem = (p: unknown) => (isObject(p) && isNonEmptyString(p.id) && isNonEmptyString(p.filePath) ? p : undefined);
const dateBounds = (r: Json) => ({ ...(isDayKey(r.from) ? { from: r.from } : {}), ...(isDayKey(r.until) ? { until: r.until } : {}) });

const MAPS_AND_RECORDS = {
  userProfile: (v) => {
    const source = isObject(v) ? v : {};
    return {
      ...source,
      displayName: typeof source.displayName === "string" ? firstChars(source.displayName.trim(), 80) : "",
      avatarDataUrl: isAcceptableAvatar(source.avatarDataUrl) ? source.avatarDataUrl : null,
    };
  },
  communityChatLayout: (v) => {
    const source = isObject(v) ? v : {};
    return { placement: choice(source.placement, ["center", "left", "right"] as const), open: source.open === true };
  },
  fileTree: repairTree,
  fileManagerFilters: (v) => {
    const source = isObject(v) ? v : {};
    return {
      ...source,
      projectId: nullableString(source.projectId),
      groupId: nullableString(source.groupId),
      searchQuery: typeof source.searchQuery === "string" ? source.searchQuery : "",
      searchFields: withBooleans(source.searchFields, ["name", "content", "notes", "tasks", "resources"], true),
    };
  },
  fileGroups: (v) => uniqueBy(repairList(v, repairFolder), (f) => f.id),
  projects: (v) => uniqueBy(repairList(v, repairProject), (p) => p.id),
  plannerAssignments: repairWeek,
  boards: (v) => uniqueBy(repairList(v, repairBoard), (b) => b.id),
  folderColors: (v) => mapValues(v, (c) => (typeof c === "string" ? c : undefined)),
  tableColumnWidths: repairTableWidths,
  backupSchedule: (v) => {
    const source = isObject(v) ? v : {};
    return { ...source, enabled: source.enabled === true, frequency: choice(source.frequency, ["daily", "weekly"] as const) };
  },
  favoritesByScope: (v) => (isObject(v) ? mapValues(v, (list) => uniqueStrings(list, isAbsolutePath)) : undefined),
  sidebarSections: (v) =>
    mapValues(v, (sections) =>
      isObject(sections)
        ? mapValues(sections, (flags) => (isObject(flags) ? mapValues(flags, (b) => (typeof b === "boolean" ? b : undefined), (k) => k === "enabled" || k === "atTop") : undefined),
            (k) => ["pinned", "favorites", "recent", "next"].includes(k))
        : undefined,
    ),
  sidebarLastFiles: (v) => mapValues(v, (p) => (isAbsolutePath(p) ? p : undefined)),
  collectionLastFiles: (v) => mapValues(v, (p) => (isAbsolutePath(p) ? p : undefined), (k) => /^(project|group):./s.test(k)),
  boardHiddenFolders: (v) =>
    mapValues(v, (list) => {
      const items = uniqueStrings(list, (s) => s !== "");
      return items.length > 0 ? items : undefined;
    }),
  savedProjectViews: (v) =>
    uniqueBy(
      repairList(v, (view) => {
        if (!isObject(view) || typeof view.id !== "string" || typeof view.name !== "string" || view.name.trim() === "") return undefined;
        return { id: view.id, name: view.name.trim(), projectIds: uniqueStrings(view.projectIds), combine: view.combine === "and" ? "and" : "or" };
      }),
      (view) => view.id,
    ),
  inboxSnoozes: (v) => mapValues(v, (t) => (typeof t === "number" && Number.isFinite(t) && t > 0 ? t : undefined), isAbsolutePath),
  fileAlarms: (v) => v,
  pinnedNotes: (v) => repairList(v, pinnedItem),
  pinnedResources: (v) => repairList(v, pinnedItem),
  pinnedTasks: (v) =>
    repairList(v, (p) => {
      const item = pinnedItem(p);
      if (!item) return undefined;
      const { snoozedUntil, ...rest } = item;
      return isDayKey(snoozedUntil) ? { ...rest, snoozedUntil } : rest;
    }),
  resourceGhosts: (v) => uniqueBy(repairList(v, repairGhost), (g) => g.id),
  hiddenPlannerDays: (v) => uniqueStrings(v, isWeekday),
  repeatingPlannerFiles: (v) =>
    repairList(v, (r) => (isObject(r) && isNonEmptyString(r.filePath) && isWeekday(r.day) ? { filePath: r.filePath, day: r.day, ...dateBounds(r) } : undefined)),
  repeatingPlannerCollections: (v) =>
    uniqueBy(
      repairList(v, (r) =>
        isObject(r) && (r.kind === "project" || r.kind === "group") && isNonEmptyString(r.targetId) && isWeekday(r.day)
          ? { kind: r.kind, targetId: r.targetId, day: r.day, ...dateBounds(r) }
          : undefined,
      ),
      (r) => `${r.kind}\0${r.targetId}\0${r.day}`,
    ),
  rolloverPlannerFiles: (v) =>
    uniqueBy(
      repairList(v, (r) => (isObject(r) && isNonEmptyString(r.filePath) && isDayKey(r.lastRolledDate) ? { filePath: r.filePath, lastRolledDate: r.lastRolledDate } : undefined)),
      (r) => r.filePath,
    ),
  weeklyPlannerData: (v) => mapValues(v, (week) => (Array.isArray(week) ? repairWeek(week) : undefined), (k) => k !== ""),
  plannerModules: normalizePlannerModules,
  calendarTimezone: (v) => (isKnownTimeZone(v) ? v : systemTimeZone()),
  editorViewByTab: repairViewByTab,
  rightPanelViewByTab: repairViewByTab,
  editorViewHidden: repairHiddenByKey,
  rightPanelViewHidden: repairHiddenByKey,
  editorViewCustomOff: repairCustomOff,
  rightPanelViewCustomOff: repairCustomOff,
  editorProjectSettings: (v) => mapValues(v, repairEditorProjectSettings),
  rightPanelProjectSettings: (v) => mapValues(v, repairRightPanelProjectSettings),
  keybindingOverrides: (v) =>
    mapValues(
      v,
      (list) => (Array.isArray(list) ? uniqueStrings(list, (s) => s.length > 0 && s.length <= 40).slice(0, 4) : undefined),
      (k) => /^[a-zA-Z][\w.]{0,63}$/.test(k),
    ),
  browserQuickLinks: repairQuickLinks,
  autoLoadFileLinks: (v) =>
    uniqueBy(
      repairList(v, (l) => (isObject(l) && isNonEmptyString(l.key) && l.key.length <= 16_384 && isNonEmptyString(l.filePath) ? { key: l.key, filePath: l.filePath } : undefined)),
      (l) => `${l.key}\0${l.filePath}`,
    ).slice(0, 5000),
  browserExternalSites: repairExternalSites,
  // Out of the box no application may be opened by a website without asking.
  trustedApps: repairTrustedApps,
  projectPages: repairProjectPages,
  skoolCommunities: (v) =>
    uniqueBy(
      repairList(v, (c) =>
        isObject(c) && typeof c.id === "string" && c.id.trim() !== ""
          ? { ...c, id: c.id, name: typeof c.name === "string" ? c.name : "", slug: typeof c.slug === "string" ? c.slug : "" }
          : undefined,
      ),
      (c) => c.id,
    ),
} satisfies Record<string, KeyRepair>;

/** Every data key's name, as the schema lists it. */
export type AppStateKey =
  | (typeof TRUE_FLAGS)[number] | (typeof FALSE_FLAGS)[number] | (typeof NULLABLE_STRINGS)[number] | (typeof STRING_LISTS)[number]
  | (typeof PATH_LISTS)[number] | keyof typeof STRING_DEFAULTS | keyof typeof CHOICES | keyof typeof NUMBER_CHOICES | keyof typeof NUMBERS
  | keyof typeof ORDERED_SETS | keyof typeof MAPS_AND_RECORDS | "leftPanelTab";

function buildRepairs(): Record<AppStateKey, KeyRepair> {
  const repairs: Record<string, KeyRepair> = {};
  for (const key of TRUE_FLAGS) repairs[key] = (v) => (typeof v === "boolean" ? v : true);
  for (const key of FALSE_FLAGS) repairs[key] = (v) => (typeof v === "boolean" ? v : false);
  for (const key of NULLABLE_STRINGS) repairs[key] = nullableString;
  for (const key of STRING_LISTS) repairs[key] = (v) => uniqueStrings(v);
  for (const key of PATH_LISTS) repairs[key] = (v) => uniqueStrings(v, isAbsolutePath);
  for (const [key, fallback] of Object.entries(STRING_DEFAULTS)) repairs[key] = (v) => (typeof v === "string" ? v : fallback);
  for (const [key, values] of Object.entries(CHOICES)) repairs[key] = (v) => choice(v, values as readonly string[]);
  repairs.leftPanelTab = (v) => choice(leftTabLegacy(v) ?? "next", ["next", "groups", "recent"]);
  for (const [key, values] of Object.entries(NUMBER_CHOICES)) repairs[key] = (v) => ((values as readonly number[]).includes(v as number) ? v : values[0]);
  for (const [key, [fallback, min, max, integer]] of Object.entries(NUMBERS)) repairs[key] = (v) => clampNumber(v, fallback, min, max, integer);
  repairs.areaOrder = (v) => orderedSet(v, ORDERED_SETS.areaOrder);
  repairs.rightTabOrder = (v) => orderedSet(v, ORDERED_SETS.rightTabOrder);
  repairs.leftTabOrder = (v) => orderedSet(v, ORDERED_SETS.leftTabOrder, leftTabLegacy);
  return { ...repairs, ...MAPS_AND_RECORDS } as Record<AppStateKey, KeyRepair>;
}

/** Every data key this build knows, with its repair. */
export const KEY_REPAIRS: Readonly<Record<AppStateKey, KeyRepair>> = buildRepairs();
