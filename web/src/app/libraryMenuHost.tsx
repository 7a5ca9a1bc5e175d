// The sidebar's right-click menus: a row names what was clicked, the frame
// opens the library menu for it with the facts of the moment and the actions
// of this build.
import { useMemo, useState, type ReactElement } from "react";
import { LibraryContextMenu, createMenuActions, libraryFacts, type LibraryTarget, type MenuActions } from "../views/contextMenus";
import type { RowContextMenuHandler, RowTarget } from "../views/sidebar";
import type { FrameAlarms } from "./alarmsBinding";
import type { FrameController } from "./frameController";
import { fileOperationMenuActions } from "./fileOperations/frameFileOperations";
import { layoutMenuActions } from "./layoutOperations/menuActions";
import { libraryPlannerActions } from "./planner/plannerMenu";
import type { PlannerServices } from "./planner";

/** The menus' name for a sidebar row; rows of the lists without a menu of their own take the tree's. */
export function libraryTargetOf(row: RowTarget): LibraryTarget | null {
  if (row.kind === "collection") return row.folderId ? { kind: "collection", folderId: row.folderId } : null;
  if (row.kind === "folder") return { kind: "folder", path: row.path };
  if (row.list === "folders") return row.folderId ? { kind: "file", path: row.path, list: "folder", folderId: row.folderId } : { kind: "file", path: row.path };
  return { kind: "file", path: row.path, list: row.list === "next" ? "tree" : row.list };
}

/** What the menus show of the alarms at the moment of the right-click. */
function alarmSituation(store: FrameAlarms["store"]) {
  const { alarms, sound } = store.fileAlarms();
  return { alarmTimes: Object.fromEntries(Object.entries(alarms).map(([path, alarm]) => [path, alarm.at])), alarmSound: sound, now: Date.now() };
}

type Open = { target: LibraryTarget; point: { x: number; y: number } };

/** The handler to give the sidebar and the menu to draw while one is open. */
export function useLibraryMenu(
  frame: FrameController,
  alarms?: Pick<FrameAlarms, "store" | "menu">,
  planner?: PlannerServices,
): { onRowContextMenu: RowContextMenuHandler; menu: ReactElement | null; actions: MenuActions } {
  const [open, setOpen] = useState<Open | null>(null);
  const actions = useMemo(() => {
    const built = {
      ...createMenuActions({
        native: frame.client,
        writeClipboard: (text) => navigator.clipboard.writeText(text),
        // Through the frame's update, so every list edit schedules the app state's save.
        state: { get: () => frame.settings.get(), update: (change) => frame.updateSettings(change(frame.settings.get())) },
        history: frame.history,
        showError: (text) => frame.showErrorToast(text),
        alarms: alarms?.menu,
        firstDay: () => libraryFacts(frame.settings.get(), { selection: [] }).firstDay,
      }),
      // Naming happens in place, in the sidebar's tree.
      newFile: async (folder: string) => frame.sidebar.startNewFile(folder),
      rename: async (path: string) => frame.sidebar.startRename(path),
      lock: (path: string) => frame.lockedDocuments.requestLock(path),
      removeLock: (path: string) => frame.lockedDocuments.removeLock(path),
      removeFromSidebar: async (paths: string[]) => void (await frame.sidebar.removeFromSidebar(paths)),
      ...fileOperationMenuActions(frame),
    };
    return { ...built, ...layoutMenuActions(frame.layout, () => frame.settings.get(), built), ...(planner ? libraryPlannerActions(planner) : {}) };
  }, [frame, alarms, planner]);
  const onRowContextMenu: RowContextMenuHandler = (row, point) => {
    const target = libraryTargetOf(row);
    setOpen(target ? { target, point } : null);
  };
  const menu = open ? (
    <LibraryContextMenu
      target={open.target}
      point={open.point}
      facts={libraryFacts(frame.settings.get(), {
        selection: [...frame.sidebar.selection.get().selected],
        offers: { duplicate: true },
        ...(alarms ? alarmSituation(alarms.store) : {}),
      })}
      actions={actions}
      onClose={() => setOpen(null)}
    />
  ) : null;
  return { onRowContextMenu, menu, actions };
}
