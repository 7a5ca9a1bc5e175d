// The planner's day and file menus: the library menus' entries and actions,
// with the planner's own actions acting on the week the menu opened in.
import { useState, type ReactElement } from "react";
import type { BoardRecord, CollectionKind, ProjectRecord, WeekdayName } from "../../model/appState/types";
import { fittingBoardId, readScope, type PlannerPosition, type PlannerScope, type PlannerState } from "../../model/planner";
import { libraryFacts, PlannerContextMenu, type MenuActions, type MenuSituation, type PlannerTarget } from "../../views/contextMenus";
import type { FrameController } from "../frameController";
import type { PlannerServices } from "./plannerServices";

type Point = { x: number; y: number };

interface OpenMenu {
  target: PlannerTarget;
  point: Point;
  scope: PlannerScope;
  createEvent: (() => void) | null;
}

const sameScope = (a: PlannerScope, b: PlannerScope) => a.kind === b.kind && (a.kind !== "week" || a.weekKey === (b as { weekKey: string }).weekKey);

export interface PlannerMenu {
  openDay(point: Point, day: WeekdayName, scope: PlannerScope, createEvent: (() => void) | null): void;
  openFile(point: Point, filePath: string, source: PlannerPosition): void;
  openBoardFile(point: Point, filePath: string, done: boolean): void;
  /** A planned Project or Folder: planning it on the days of the week it was right-clicked in. */
  openCollection(point: Point, kind: CollectionKind, id: string, name: string, scope: PlannerScope): void;
  menu: ReactElement | null;
}

/** `situation`: what the page knows at the right click (done documents, alarms), as the library menus read it. */
export function usePlannerMenu(frame: FrameController, services: PlannerServices, base: MenuActions | undefined, situation?: (selection: string[]) => MenuSituation): PlannerMenu {
  const [open, setOpen] = useState<OpenMenu | null>(null);
  const openDay: PlannerMenu["openDay"] = (point, day, scope, createEvent) => setOpen({ target: { kind: "day", day, label: day }, point, scope, createEvent });
  const openFile: PlannerMenu["openFile"] = (point, path, source) =>
    setOpen({ target: { kind: "plannerFile", path, day: source.day }, point, scope: source.scope, createEvent: null });
  const openBoardFile: PlannerMenu["openBoardFile"] = (point, path, done) =>
    setOpen({ target: { kind: "boardFile", path, done }, point, scope: services.scopes().primary, createEvent: null });
  const openCollection: PlannerMenu["openCollection"] = (point, kind, id, name, scope) =>
    setOpen({ target: { kind: "addToPlanner", collection: kind, id, label: name }, point, scope, createEvent: null });
  if (!open || !base) return { openDay, openFile, openBoardFile, openCollection, menu: null };

  const { planner } = services;
  const settings = frame.settings.get();
  const today = planner.today();
  // Roll-over is offered only for documents on today's day in today's week.
  const onToday = open.target.kind === "plannerFile" && open.target.day === today.day && sameScope(open.scope, planner.todayScope());
  const actions: MenuActions = {
    ...base,
    newAllDayEvent: async () => open.createEvent?.(),
    togglePlannedCollection: async (kind, id, day) => {
      const prompt = planner.toggleCollection(kind, id, day, open.scope, open.point);
      if (prompt) services.view.update((v) => ({ ...v, dropPrompt: prompt }));
    },
    setRepeating: async (paths, day, repeat) => planner.setRepeating(paths, day, repeat),
    setRollover: async (paths, on) => planner.setRollover(paths, on),
    removeFromPlanner: async (paths, day) => planner.removeFiles(paths, day, open.scope),
  };
  // The menus read the week they opened in as the planned days.
  const facts = libraryFacts(
    { ...settings, plannerAssignments: readScope(settings as unknown as PlannerState, open.scope) },
    { ...(situation?.([]) ?? { selection: [] }), offers: { calendar: open.createEvent !== null, rollover: onToday } },
  );
  return {
    openDay,
    openFile,
    openBoardFile,
    openCollection,
    menu: <PlannerContextMenu target={open.target} point={open.point} facts={facts} actions={actions} onClose={() => setOpen(null)} />,
  };
}

/** The library menus' planner entries, acting on the planner's shown week (the default plan without calendar mode). */
export function libraryPlannerActions(services: PlannerServices): Pick<MenuActions, "togglePlannedCollection" | "addCollectionToToday" | "removeCollectionFromPlanner"> {
  const { planner, view } = services;
  return {
    togglePlannedCollection: async (kind, id, day) => {
      const prompt = planner.toggleCollection(kind, id, day, services.scopes().primary, { x: window.innerWidth / 2, y: 120 });
      if (prompt) view.update((v) => ({ ...v, dropPrompt: prompt }));
    },
    addCollectionToToday: async (kind, id) => planner.addCollectionToToday(kind, id),
    removeCollectionFromPlanner: async (kind, id) => void planner.removeCollectionEverywhere(kind, id),
  };
}

interface FolderRecordLike {
  id: string;
  projectId?: string | null;
}

/**
 * A Folder header's board entries: its old Folder board, or its Project's
 * board showing only this Folder; either way the board mode shows it.
 */
export function folderBoardActions(
  frame: Pick<FrameController, "settings" | "setMode">,
  services: Pick<PlannerServices, "boards">,
): Pick<MenuActions, "showCollectionOnBoard" | "openOldCollectionBoard"> {
  const settings = () => frame.settings.get();
  const list = <T,>(value: unknown) => (Array.isArray(value) ? (value as T[]) : []);
  return {
    openOldCollectionBoard: async (folderId) => {
      const board = list<BoardRecord>(settings().boards).find((candidate) => candidate.groupId === folderId && candidate.archivedAt === undefined);
      if (!board) return;
      services.boards.selectBoard(board.id);
      frame.setMode("board");
    },
    showCollectionOnBoard: async (folderId) => {
      const projectId = list<FolderRecordLike>(settings().fileGroups).find((folder) => folder.id === folderId)?.projectId;
      // A Folder outside every Project has no Project board to narrow: the board opens as it is.
      if (projectId) {
        services.boards.selectBoard(fittingBoardId(list<ProjectRecord>(settings().projects), list<BoardRecord>(settings().boards), [projectId]));
        services.boards.changeFolderFilter({ kind: "only", item: folderId });
      }
      frame.setMode("board");
    },
  };
}
