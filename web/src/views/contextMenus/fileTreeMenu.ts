// The file tree's menu ("File actions") for a file or a folder row.
import { FOLDER_COLORS } from "../../model/theme/palettes";
import { parentPath, type LinkTarget } from "../../model/projectLayout";
import { call, textCall } from "./actions";
import { actedOn, foldersHolding, type LibraryFacts } from "./facts";
import { addFolderToProject } from "./layoutEntries";
import { item, note, rows, submenu, type MenuEntry, type MenuModel } from "./entries";
import {
  copyPathEntries, doneEntry, filePlannedDays, linkToProjects, listsBlock, lockEntry, moveToProject, pinEntry, plannerDays, REVEAL_LABEL, shareEntry,
} from "./sharedEntries";

export const NO_COLOR = "No color";

function folderStart(path: string, facts: LibraryFacts): MenuEntry[] {
  const project = facts.projects.find((candidate) => candidate.folderPath === path);
  const current = facts.folderColors[path] ?? null;
  const colors: MenuEntry = {
    kind: "swatches",
    label: "Folder color",
    swatches: [
      { color: null, label: NO_COLOR, current: current === null, call: call("setFolderColor", path, null) },
      ...FOLDER_COLORS.map((color) => ({ color, label: `Folder color ${color}`, current: current === color, call: call("setFolderColor", path, color) })),
    ],
  };
  return rows(
    project
      ? rows(!!project.overviewFile && item("Open Overview", call("openOverview", project.id)), item("New Folder", call("newCollection", project.id)))
      : [item("New File", call("newFile", path)), item("New Folder", call("newFolder", path))],
    colors,
  );
}

/** A file in no Folder's folder can join Folders; a file in exactly one can move to another Folder's folder. */
function folderMembership(path: string, facts: LibraryFacts): MenuEntry[] {
  const holding = foldersHolding(facts, path);
  if (holding.length > 1) return [];
  if (holding.length === 0) {
    const field: MenuEntry = { kind: "field", label: "New folder", placeholder: "New folder...", submit: textCall("addToNewFolder", [path]) };
    const choices = facts.folders.map((folder) => item(folder.name, call("toggleFolderMembership", folder.id, path), { checked: folder.filePaths.includes(path) }));
    return [submenu("Add to Folder", [field, ...(choices.length > 0 ? choices : [note("No folders yet")])])];
  }
  const from = holding[0]!;
  const others = facts.folders.filter((folder) => !!folder.folderPath && folder.id !== from.id);
  const projectName = (id: string | null | undefined) => (id ? (facts.projects.find((project) => project.id === id)?.name ?? "Unknown Project") : "Velmar");
  return [
    submenu(
      "Move to Folder…",
      others.length > 0
        ? others.map((folder) => item(`${folder.name} — ${projectName(folder.projectId)}`, call("moveToFolder", [path], from.id, folder.id)))
        : [note("No other folders")],
    ),
    moveToProject(facts, from.projectId ?? null, (projectId) => call("moveFileToProject", path, projectId!), { withRoot: false, onlyWithFolder: true }),
  ];
}

function folderMoveToProject(path: string, facts: LibraryFacts): MenuEntry[] {
  const owners = facts.folders.filter((folder) => folder.folderPath === path);
  if (owners.length !== 1) return [];
  const folder = owners[0]!;
  return [moveToProject(facts, folder.projectId ?? null, (projectId) => call("moveFolderToProject", folder.id, projectId), { withRoot: true, onlyWithFolder: false })];
}

export function fileTreeMenu(target: { kind: "file" | "folder"; path: string; recent?: boolean }, facts: LibraryFacts): MenuModel {
  const { path } = target;
  const isFile = target.kind === "file";
  const linkTarget: LinkTarget = isFile ? { filePath: path } : { folderPath: path };
  const selected = actedOn(path, facts.selection);
  const removal =
    target.recent
      ? item("Remove from Recent", call("removeFromRecent", selected))
      : item(selected.length > 1 ? `Remove ${selected.length} items from Sidebar` : "Remove from Sidebar", call("removeFromSidebar", selected));
  return {
    label: "File actions",
    entries: rows(
      !isFile && folderStart(path, facts),
      item("Open Folder", call("openFolder", isFile ? parentPath(path) : path)),
      item(REVEAL_LABEL, call("reveal", path)),
      isFile && facts.offers.showInProject && item("Show in Project", call("showInProject", path)),
      isFile && copyPathEntries(path),
      item("Rename", call("rename", path)),
      isFile && [...shareEntry(path), ...lockEntry(path), ...listsBlock(selected, facts)],
      !isFile && [...folderMoveToProject(path, facts), ...addFolderToProject(path, facts)],
      isFile && [doneEntry([path], facts), ...folderMembership(path, facts)],
      linkToProjects(linkTarget, facts),
      isFile && submenu("Add to Planner", plannerDays(filePlannedDays(facts, path), (day) => call("togglePlannedFile", path, day))),
      isFile && [pinEntry([path], facts), item("Archive", call("archive", [path]))],
      removal,
    ),
  };
}
