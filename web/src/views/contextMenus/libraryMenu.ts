// From a right-clicked sidebar row to its menu.
import { call } from "./actions";
import { actedOn, type LibraryFacts } from "./facts";
import { item, rows, type MenuModel } from "./entries";
import { fileTreeMenu } from "./fileTreeMenu";
import { collectionMenu, folderFileMenu } from "./folderMenus";
import { copyPathEntries, listsBlock, lockEntry, shareEntry } from "./sharedEntries";
import type { LibraryTarget } from "./targets";

function pinnedFileMenu(path: string, facts: LibraryFacts): MenuModel {
  return {
    label: "Pinned file actions",
    entries: rows(
      facts.offers.showInProject && item("Show in Project", call("showInProject", path)),
      copyPathEntries(path),
      shareEntry(path),
      lockEntry(path),
      listsBlock(actedOn(path, facts.selection), facts),
      item("Unpin", call("setPinned", [path], false)),
    ),
  };
}

export function libraryMenu(target: LibraryTarget, facts: LibraryFacts): MenuModel {
  switch (target.kind) {
    case "collection":
      return collectionMenu(target.folderId, facts);
    case "folder":
      return fileTreeMenu(target, facts);
    case "file":
      if (target.list === "pinned") return pinnedFileMenu(target.path, facts);
      if (target.list === "folder" && target.folderId !== undefined) return folderFileMenu(target.path, target.folderId, facts);
      return fileTreeMenu({ kind: "file", path: target.path, recent: target.list === "recent" }, facts);
  }
}
