// The sidebar's right-click menus: a row names what was clicked, the frame
// opens the library menu for it with the facts of the moment and the actions
// of this build.
import { useEffect, useMemo, useState, type ReactElement } from "react";
import { findNode } from "../model/libraryTree";
import type { FileTreeNode } from "../model/appState";
import { savedPlacePaths } from "../model/pathRemap";
import { isSameOrUnder } from "../platform/paths";
import { doneFilesIn, LibraryContextMenu, PlannerContextMenu, createMenuActions, libraryFacts, type LibraryTarget, type MenuSituation, type MenuActions, type PlannerTarget } from "../views/contextMenus";
import type { PlannerOperations } from "../stores/planner/plannerOperations";
import type { RowContextMenuHandler, RowTarget } from "../views/sidebar";
import type { FrameAlarms } from "./alarmsBinding";
import type { FrameController } from "./frameController";
import { fileOperationMenuActions } from "./fileOperations/frameFileOperations";
import { layoutMenuActions } from "./layoutOperations/menuActions";
import { folderBoardActions, libraryPlannerActions } from "./planner/plannerMenu";
import { showDocumentInProject } from "./showCollection";
import type { PlannerServices } from "./planner";

/** The menus' name for a sidebar row; rows of the lists without a menu of their own take the tree's. */
export function libraryTargetOf(row: RowTarget): LibraryTarget | null {
  if (row.kind === "collection") return row.folderId ? { kind: "collection", folderId: row.folderId } : null;
  if (row.kind === "folder") return { kind: "folder", path: row.path };
  if (row.list === "folders") return row.folderId ? { kind: "file", path: row.path, list: "folder", folderId: row.folderId } : { kind: "file", path: row.path };
  return { kind: "file", path: row.path, list: row.list === "next" || row.list === "today" ? "tree" : row.list };
}

/** A right-clicked document whose data (its done state) is not loaded yet; its menu reads it once it is. */
export function documentToLoad(row: RowTarget, loaded: Readonly<Record<string, unknown>>): string | null {
  return row.kind === "file" && row.path !== "" && !(row.path in loaded) ? row.path : null;
}

/** What the menus show of the alarms at the moment of the right-click. */
function alarmSituation(store: FrameAlarms["store"]) {
  const { alarms, sound } = store.fileAlarms();
  return { alarmTimes: Object.fromEntries(Object.entries(alarms).map(([path, alarm]) => [path, alarm.at])), alarmSound: sound, now: Date.now() };
}

/** Whether the saved state names the path: a row of the tree, or an entry of a list. */
function named(settings: Readonly<Record<string, unknown>>, path: string): boolean {
  const tree = Array.isArray(settings.fileTree) ? (settings.fileTree as FileTreeNode[]) : [];
  return findNode(tree, path) !== null || savedPlacePaths(settings).some((entry) => isSameOrUnder(entry, path));
}

/** Whether the change forgot the path: named before, by nothing after (gone from the disk, archived). */
export function forgottenSince(before: Readonly<Record<string, unknown>>, after: Readonly<Record<string, unknown>>, path: string): boolean {
  return named(before, path) && !named(after, path);
}

type Point = { x: number; y: number };
/** A library row's menu, or a Today row's planner item menu with the documents it acts on. */
type Open = { target: LibraryTarget; point: Point } | { planner: PlannerTarget; selection: string[]; point: Point };

/** A Today row's menu acts on today's day: repeating, rolling over and leaving it. */
function todayActions(planner: Pick<PlannerOperations, "setRepeating" | "setRollover" | "removeFromToday">): Pick<MenuActions, "setRepeating" | "setRollover" | "removeFromPlanner"> {
  return {
    setRepeating: async (paths, day, repeat) => planner.setRepeating(paths, day, repeat),
    setRollover: async (paths, rollover) => planner.setRollover(paths, rollover),
    removeFromPlanner: async (paths) => planner.removeFromToday(paths),
  };
}

/** The handler to give the sidebar and the menu to draw while one is open. */
export function useLibraryMenu(
  frame: FrameController,
  alarms?: Pick<FrameAlarms, "store" | "menu">,
  planner?: PlannerServices,
): { onRowContextMenu: RowContextMenuHandler; menu: ReactElement | null; actions: MenuActions; situation: (selection: string[]) => MenuSituation } {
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
      focusCollection: async (folderId: string | null) => frame.sidebar.focusedFolder.update(() => folderId),
      showInProject: async (path: string) => showDocumentInProject(frame, path),
      ...fileOperationMenuActions(frame),
    };
    return { ...built, ...layoutMenuActions(frame.layout, () => frame.settings.get(), built), ...(planner ? { ...libraryPlannerActions(planner), ...folderBoardActions(frame, planner) } : {}) };
  }, [frame, alarms, planner]);
  const plannerActions = useMemo(() => (planner ? { ...actions, ...todayActions(planner.planner) } : actions), [actions, planner]);
  const onRowContextMenu: RowContextMenuHandler = (row, point) => {
    const load = documentToLoad(row, frame.documents.state.get().fileDataMap);
    if (load !== null) void frame.documents.loadDocumentDataBatch([load]);
    if (row.list === "today") {
      // Today keeps its own selection; the menu acts on it when the row is part of it.
      const selection = frame.today.selectForMenu(row.path);
      const day = planner?.planner.today().day;
      setOpen(day ? { planner: { kind: "plannerFile", path: row.path, day }, selection, point } : null);
      return;
    }
    const target = libraryTargetOf(row);
    setOpen(target ? { target, point } : null);
  };
  /** What only the page knows at the moment of the right click: done documents, the focused Folder, alarms. */
  const situation = (selection: string[]): MenuSituation => ({
    selection,
    doneFiles: doneFilesIn(frame.documents.state.get().fileDataMap),
    focusedFolderId: frame.sidebar.focusedFolder.get(),
    ...(alarms ? alarmSituation(alarms.store) : {}),
  });
  // A menu for a path that is forgotten meanwhile closes: its entries would act on nothing.
  useEffect(() => {
    const path = open === null ? "" : "planner" in open ? ("path" in open.planner ? open.planner.path : "") : "path" in open.target ? open.target.path : "";
    if (path === "") return;
    let before = frame.settings.get();
    return frame.settings.subscribe(() => {
      const after = frame.settings.get();
      if (after === before) return;
      if (forgottenSince(before, after, path)) setOpen(null);
      before = after;
    });
  }, [open, frame]);
  const close = () => setOpen(null);
  const menu = !open ? null : "planner" in open ? (
    <PlannerContextMenu
      target={open.planner}
      point={open.point}
      facts={libraryFacts(frame.settings.get(), { ...situation(open.selection), offers: { rollover: true } })}
      actions={plannerActions}
      onClose={close}
    />
  ) : (
    <LibraryContextMenu
      target={open.target}
      point={open.point}
      facts={libraryFacts(frame.settings.get(), { ...situation([...frame.sidebar.selection.get().selected]), offers: { duplicate: true, showInProject: true } })}
      actions={actions}
      onClose={close}
    />
  );
  return { onRowContextMenu, menu, actions, situation };
}
