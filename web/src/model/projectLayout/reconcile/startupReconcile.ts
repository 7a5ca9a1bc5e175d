// Start-up's comparison of the folder markers with the saved layout: a
// Project or Folder moved or renamed outside the app is followed to its new
// folder (every saved path with it), Projects and Folders made outside the
// app where it would have made them join the layout, and anything the app
// cannot settle alone is a conflict that needs the user's repair.
import { basename, isSameOrUnder, parentPath } from "../../../platform/paths";
import {
  adoptionNotice, duplicatedIds, nameAt, parseMarkerScan, validScannedLocations, isTolerableIssue, UNMANAGED_ENTRY,
  type KindLabel, type ReconciliationNotice, type ScannedEntry,
} from "./markers";
import { knownLayout, newLayoutMarkers, withNewMarkers, type AddedEntry } from "./newMarkers";
import { normalizeRemaps, remapAppState, remapOne, type PathRemap } from "./remap";

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value);
const records = (value: unknown): Rec[] => (Array.isArray(value) ? value.filter(isRec) : []);
const text = (value: unknown): string => (typeof value === "string" ? value : "");

export interface MarkerReconciliation {
  conflicts: string[];
  leftAsPlain: string[];
  /** The saved data following the markers, or null when nothing moved. */
  nextData: Rec | null;
  rootEntryToken: string;
  remaps: PathRemap[];
  notices: ReconciliationNotice[];
  /** Projects and Folders made outside the app that the next data adds. */
  added: AddedEntry[];
}

interface Change {
  name?: string;
  projectId?: string | null;
}

export const MALFORMED_SCAN = "The folder-marker scan answered in an unexpected shape.";

const rootOrAncestor = (kind: KindLabel, name: string) =>
  `Saved ${kind} “${name}” points to the library root or an ancestor. Its marker location was not adopted because that would move unrelated file references.`;
const savedTwice = (kind: KindLabel, id: string) => `Saved ${kind} identity “${id}” appears more than once and was not reconciled.`;

function withChanges(list: unknown, changes: ReadonlyMap<string, Change>): unknown {
  if (!Array.isArray(list)) return list;
  return list.map((item) => (isRec(item) && typeof item.id === "string" && changes.has(item.id) ? { ...item, ...changes.get(item.id) } : item));
}

export function reconcileMarkerScan(scanValue: unknown, data: Rec, library: string, now: Date = new Date()): MarkerReconciliation {
  const empty = { conflicts: [], leftAsPlain: [], nextData: null, rootEntryToken: "", remaps: [], notices: [], added: [] };
  const scan = parseMarkerScan(scanValue);
  if (!scan) return { ...empty, conflicts: [MALFORMED_SCAN] };
  const layout = isRec(data.projectLayout) ? data.projectLayout : {};
  const savedProjects = records(layout.projects);
  const connected = records(layout.fileGroups);
  const disconnected = records(layout.disconnectedGroups);
  const projectIds = new Set(savedProjects.map((p) => text(p.id)));
  const folderIds = new Set([...connected, ...disconnected].map((f) => text(f.id)));
  const conflicts: string[] = [];
  const leftAsPlain: string[] = [];

  for (const issue of scan.issues) {
    if (issue.code === UNMANAGED_ENTRY) continue;
    const where = issue.markerPath ?? issue.id ?? "the library";
    if (isTolerableIssue(issue, { projectIds, folderIds })) leftAsPlain.push(`${issue.code}: ${where}`);
    else conflicts.push(`The folder marker at ${where} needs repair (${issue.code}).`);
  }

  const found: ReconciliationNotice[] = [];
  const projects = validScannedLocations("Project", scan.projects, scan.rootPath, new Set(), found);
  const folders = validScannedLocations("Folder", scan.groups, scan.rootPath, new Set(), found);
  for (const notice of found) (projectIds.has(notice.id) || folderIds.has(notice.id) ? conflicts : leftAsPlain).push(notice.message);
  // Markers made outside the app where the app would have made them join the layout; others stay plain folders.
  const fresh = library === "" ? { projects: [], folders: [] } : newLayoutMarkers(scan, knownLayout(data));
  const adopting = new Set([...fresh.projects, ...fresh.folders].map((entry) => entry.folderPath));
  for (const entry of scan.projects) if (!projectIds.has(entry.id) && !adopting.has(entry.folderPath)) leftAsPlain.push(`Project marker ${entry.id} at ${entry.folderPath}`);
  for (const entry of scan.groups) if (!folderIds.has(entry.id) && !adopting.has(entry.folderPath)) leftAsPlain.push(`Folder marker ${entry.id} at ${entry.folderPath}`);

  const remaps: PathRemap[] = [];
  const notices: ReconciliationNotice[] = [];
  const changes = new Map<string, Change>();
  // Two saved records of one identity cannot both follow one marker.
  const twice = {
    Project: new Set(duplicatedIds(savedProjects.map((p) => text(p.id)))),
    Folder: new Set(duplicatedIds([...connected, ...disconnected].map((f) => text(f.id)))),
  };
  for (const kind of ["Project", "Folder"] as const) for (const id of twice[kind]) conflicts.push(savedTwice(kind, id));
  const follow = (kind: KindLabel, saved: Rec, locations: Map<string, ScannedEntry>, stillDisconnected: boolean): ScannedEntry | null => {
    const id = text(saved.id);
    const from = text(saved.folderPath);
    if (from === "" || twice[kind].has(id)) return null;
    // Following it would remap every path in the library, not only its own.
    if (isSameOrUnder(scan.rootPath, from)) {
      conflicts.push(rootOrAncestor(kind, text(saved.name)));
      return null;
    }
    const at = locations.get(id);
    if (!at) {
      conflicts.push(`Saved ${kind} “${text(saved.name)}” has no unique valid marker and was left unchanged.`);
      return null;
    }
    // A Folder carried along by its Project's move needs no word of its own.
    if (at.folderPath === from || at.folderPath === remapOne(from, normalizeRemaps(remaps))) return at;
    const name = nameAt(kind, at.folderPath, text(saved.name));
    remaps.push({ fromPath: from, toPath: at.folderPath });
    changes.set(id, { ...changes.get(id), ...(name !== saved.name ? { name } : {}) });
    notices.push(adoptionNotice(kind, id, { old: text(saved.name), new: name }, { from, to: at.folderPath }, stillDisconnected));
    return at;
  };
  for (const project of savedProjects) follow("Project", project, projects, false);
  // A Folder belongs to the saved Project whose folder holds it, or to none at the library's top.
  const savedProjectAt = (folderPath: string): string | undefined =>
    [...projectIds].find((id) => projects.get(id)?.folderPath === folderPath);
  for (const folder of connected) {
    const at = follow("Folder", folder, folders, false);
    if (!at) continue;
    const parent = parentPath(at.folderPath);
    const owner = parent === scan.rootPath ? null : savedProjectAt(parent);
    if (owner === undefined) {
      conflicts.push(`Folder “${text(folder.name)}” is inside an unknown Project marker and was left unchanged.`);
      continue;
    }
    if (owner !== (folder.projectId ?? null)) changes.set(text(folder.id), { ...changes.get(text(folder.id)), projectId: owner });
  }
  for (const folder of disconnected) {
    const at = follow("Folder", folder, folders, true);
    // Adopting it there would give a disconnected Folder a physical Project.
    if (at && [...projects.values()].some((project) => isSameOrUnder(at.folderPath, project.folderPath))) {
      conflicts.push(`Disconnected Folder “${text(folder.name)}” was found inside a Project and was left unchanged for repair.`);
    }
  }

  const base = { conflicts, leftAsPlain, rootEntryToken: scan.rootEntryToken, remaps, notices, added: [] };
  const nothingNew = fresh.projects.length === 0 && fresh.folders.length === 0;
  if (conflicts.length > 0 || (remaps.length === 0 && changes.size === 0 && nothingNew) || library === "") return { ...base, nextData: null };
  const moved = remapAppState(data, remaps);
  const movedLayout = isRec(moved.projectLayout) ? moved.projectLayout : {};
  const nextData: Rec = {
    ...moved,
    ...("projects" in moved ? { projects: withChanges(moved.projects, changes) } : {}),
    ...("fileGroups" in moved ? { fileGroups: withChanges(moved.fileGroups, changes) } : {}),
    projectLayout: {
      ...movedLayout,
      projects: withChanges(movedLayout.projects, changes),
      fileGroups: withChanges(movedLayout.fileGroups, changes),
      disconnectedGroups: withChanges(movedLayout.disconnectedGroups, changes),
    },
  };
  if (nothingNew) return { ...base, nextData };
  const adopted = withNewMarkers(nextData, fresh, now, (kind, folderPath) => nameAt(kind, folderPath, basename(folderPath)));
  leftAsPlain.push(...adopted.leftAsPlain);
  if (adopted.added.length === 0 && remaps.length === 0 && changes.size === 0) return { ...base, nextData: null };
  return { ...base, added: adopted.added, nextData: adopted.record };
}
