// The planner and board modes bound to the frame.
import { Suspense, useEffect, useState } from "react";
import { lazyWithPreload } from "../../ui";
import type { BoardButtonActions, BoardButtonState } from "../window";
import type { MenuActions, MenuSituation } from "../../views/contextMenus";
import type { FrameController } from "../frameController";
import { createPlannerServices, type PlannerServices } from "./plannerServices";
import { boardTitle } from "../../stores/boards/boardTitle";
import type { FolderRecord, ProjectRecord } from "../../model/appState/types";

/** The library menus' actions and facts of the moment reach the planner's day and file menus, which add their own. */
type PaneProps = { frame: FrameController; services: PlannerServices; menuActions?: MenuActions; menuSituation?: (selection: string[]) => MenuSituation };

// The planner and the board load when their mode is first shown, so the window paints without them.
const LazyPlannerPane = lazyWithPreload<PaneProps>(() => import("./PlannerPane").then((module) => ({ default: module.PlannerPane })));
const LazyBoardPane = lazyWithPreload<PaneProps>(() => import("./BoardPane").then((module) => ({ default: module.BoardPane })));

/** Fetches both views ahead of their first use. */
export const preloadPlannerViews = () => Promise.all([LazyPlannerPane.preload(), LazyBoardPane.preload()]);

export function PlannerPane(props: PaneProps) {
  return (
    <Suspense fallback={null}>
      <LazyPlannerPane {...props} />
    </Suspense>
  );
}

export function BoardPane(props: PaneProps) {
  return (
    <Suspense fallback={null}>
      <LazyBoardPane {...props} />
    </Suspense>
  );
}
export type { PlannerServices } from "./plannerServices";

/** The services of the frame's planner and boards, started with the frame. */
export function usePlannerServices(frame: FrameController): PlannerServices {
  const [services] = useState(() => createPlannerServices(frame));
  useEffect(() => services.start(), [services]);
  return services;
}

/** The toolbar's Board button: the current board's title, and its picker (a right click always opens it). */
export function boardButton(services: PlannerServices, settings: Record<string, unknown>): { board: BoardButtonState; boardActions: BoardButtonActions } {
  const list = <T,>(value: unknown) => (Array.isArray(value) ? (value as T[]) : []);
  const { title, name } = boardTitle(services.boards.activeBoard(), list<ProjectRecord>(settings.projects), list<FolderRecord>(settings.fileGroups));
  return {
    board: { title, name, filtered: (services.boards.folderFilter()?.hidden.length ?? 0) > 0 },
    boardActions: {
      onSelectBoard: () => services.boards.selectFittingBoard(),
      onTogglePicker: (folderFilter) => services.view.update((v) => ({ ...v, boardPickerOpen: folderFilter || !v.boardPickerOpen })),
    },
  };
}

/** The right panel's Board button pressed outside the board mode: the picker closes and the selected Projects' board becomes current. */
export function boardCornerOutsideBoard(services: PlannerServices): void {
  services.view.update((v) => ({ ...v, boardPickerOpen: false }));
  services.boards.selectFittingBoard();
}
