// The planner's day and file menus: the library menus' entries and actions,
// with the planner's own actions acting on the week the menu opened in.
import { useState, type ReactElement } from "react";
import type { CollectionKind, WeekdayName } from "../../model/appState/types";
import { readScope, type PlannerPosition, type PlannerScope, type PlannerState } from "../../model/planner";
import { libraryFacts, PlannerContextMenu, type MenuActions, type PlannerTarget } from "../../views/contextMenus";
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

export function usePlannerMenu(frame: FrameController, services: PlannerServices, base: MenuActions | undefined): PlannerMenu {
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
    { selection: [], offers: { calendar: open.createEvent !== null, rollover: onToday } },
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
