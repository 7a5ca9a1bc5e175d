// The Folders list's menus: a file inside a Folder, and the Folder's header.
import { FOLDER_COLORS } from "../../model/theme/palettes";
import { isSameOrUnder } from "../../model/projectLayout";
import { call, textCall } from "./actions";
import { actedOn, folderById, type LibraryFacts } from "./facts";
import { item, note, rows, SEPARATOR, submenu, type MenuModel } from "./entries";
import {
  collectionPlannedDays, copyPathEntries, doneEntry, linkToProjects, listsBlock, lockEntry, moveToProject, pinEntry, plannerDays, REVEAL_LABEL, shareEntry,
} from "./sharedEntries";

/** The menu of a file listed in a Folder; with several selected it acts on all of them. */
export function folderFileMenu(path: string, folderId: string, facts: LibraryFacts): MenuModel {
  const folder = folderById(facts, folderId);
  const files = actedOn(path, facts.selection);
  const single = files.length === 1;
  const suffix = single ? "" : ` ${files.length} files`;
  const others = facts.folders.filter((candidate) => candidate.id !== folderId);
  const inOwnFolder = !!folder?.folderPath && isSameOrUnder(path, folder.folderPath);
  return {
    label: "Folder file actions",
    entries: rows(
      single && [
        item(REVEAL_LABEL, call("reveal", path)),
        item("Show in Project", call("showInProject", path)),
        ...copyPathEntries(path),
        item("Rename", call("rename", path)),
        ...rows(facts.offers.duplicate && item("Duplicate", call("duplicate", path, folderId))),
        ...shareEntry(path),
        ...lockEntry(path),
      ],
      listsBlock(files, facts),
      item("Archive" + suffix, call("archive", files)),
      pinEntry(files, facts, suffix),
      doneEntry(files, facts, suffix),
      single && linkToProjects({ filePath: path }, facts),
      single && item("Add to Planner", call("planFile", path)),
      submenu(
        `Move${suffix} to Folder`,
        others.length > 0 ? others.map((other) => item(other.name, call("moveToFolder", files, folderId, other.id))) : [note("No other folders")],
      ),
      single &&
        inOwnFolder &&
        moveToProject(facts, folder?.projectId ?? null, (projectId) => call("moveFileToProject", path, projectId!), { withRoot: false, onlyWithFolder: true }),
      item(`Remove${suffix} from Folder`, call("removeFromFolder", folderId, files)),
    ),
  };
}

/** The menu of a Folder's header ("Folder actions"). */
export function collectionMenu(folderId: string, facts: LibraryFacts): MenuModel {
  const folder = folderById(facts, folderId);
  if (!folder) return { label: "Folder actions", entries: [] };
  const index = facts.folders.indexOf(folder);
  const focused = facts.focusedFolderId === folderId;
  const color = folder.color ?? null;
  return {
    label: "Folder actions",
    entries: rows(
      facts.offers.shareCollection && item("Share online…", call("shareCollection", folderId)),
      item("Add to Today", call("addCollectionToToday", "group", folderId)),
      submenu("Add to Planner", plannerDays(collectionPlannedDays(facts, "group", folderId), (day) => call("togglePlannedCollection", "group", folderId, day))),
      SEPARATOR,
      item("New Folder", call("newCollection", folder.projectId ?? null)),
      item("Show only this Folder on Board", call("showCollectionOnBoard", folderId)),
      facts.oldBoardFolderIds.includes(folderId) && item("Open old Folder Board", call("openOldCollectionBoard", folderId)),
      // A Folder without its folder yet gets one made first, so every Folder can be shown.
      item(REVEAL_LABEL, call("revealCollection", folderId)),
      SEPARATOR,
      moveToProject(facts, folder.projectId ?? null, (projectId) => call("moveFolderToProject", folderId, projectId), { withRoot: true, onlyWithFolder: false }),
      linkToProjects({ groupId: folderId }, facts),
      SEPARATOR,
      item(focused ? "Show All Folders" : "Focus", call("focusCollection", focused ? null : folderId)),
      item("Rename", call("renameCollection", folderId)),
      submenu(
        "Folder Color",
        rows(
          {
            kind: "swatches",
            label: "Folder Color",
            swatches: FOLDER_COLORS.map((swatch) => ({ color: swatch, label: `Folder color ${swatch}`, current: color === swatch, call: call("setCollectionColor", folderId, swatch) })),
            custom: { label: "Custom color", value: color ?? FOLDER_COLORS[0], submit: textCall("setCollectionColor", folderId) },
          },
          color !== null && item("Clear Color", call("setCollectionColor", folderId, null)),
        ),
      ),
      SEPARATOR,
      item("Move Up", call("moveCollection", folderId, -1), { disabled: index === 0 }),
      item("Move Down", call("moveCollection", folderId, 1), { disabled: index === facts.folders.length - 1 }),
      SEPARATOR,
      folder.filePaths.length === 0 && item("Archive", call("archiveCollection", folderId)),
      item("Disconnect Folder", call("disconnectCollection", folderId)),
    ),
  };
}
