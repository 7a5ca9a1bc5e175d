// The document a running drag carries, so its row can show that it is being moved.
import { useSyncExternalStore } from "react";
import type { TreeDrag } from "../../stores/sidebar";

const noChanges = () => () => undefined;

export function useDraggedPath(drag: TreeDrag | undefined): string | null {
  return useSyncExternalStore(drag?.state.subscribe ?? noChanges, () => {
    const state = drag?.state.get();
    return state?.active && state.kind === "file" ? state.path : null;
  });
}

export const DRAGGING_ROW = " sidebar-list__row--dragging";
