// The planner and board modes bound to the frame.
import { Suspense, useEffect, useState } from "react";
import { lazyWithPreload } from "../../ui";
import type { BoardButtonActions, BoardButtonState } from "../window";
import type { MenuActions, MenuSituation } from "../../views/contextMenus";
import type { FrameController } from "../frameController";
import { createPlannerServices, type PlannerServices } from "./plannerServices";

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

/** The toolbar's Board button: the current board's name, and its picker. */
export function boardButton(services: PlannerServices): { board: BoardButtonState; boardActions: BoardButtonActions } {
  const board = services.boards.activeBoard();
  return {
    board: board
      ? { title: board.name, name: board.name, filtered: (services.boards.folderFilter()?.hidden.length ?? 0) > 0 }
      : { title: "Board", name: null, filtered: false },
    boardActions: {
      onSelectBoard: () => services.boards.selectFittingBoard(),
      onTogglePicker: () => services.view.update((v) => ({ ...v, boardPickerOpen: !v.boardPickerOpen })),
    },
  };
}
