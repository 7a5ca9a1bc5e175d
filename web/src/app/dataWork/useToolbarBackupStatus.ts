// The toolbar's backup status as the frame draws it. The data-work state also
// carries every status line of a transfer; the frame redraws only when what
// the toolbar shows changes, not for each line (a redraw of the whole window
// per line cost tens of milliseconds in a large library).
import { useRef, useSyncExternalStore } from "react";
import type { StateCell } from "../../stores/activation";
import { toolbarBackupStatus, type DataWorkState } from "./dataWorkState";

type ToolbarBackupStatus = ReturnType<typeof toolbarBackupStatus>;

function sameStatus(a: ToolbarBackupStatus, b: ToolbarBackupStatus): boolean {
  if (a === null || b === null) return a === b;
  return a.percent === b.percent && a.cancelling === b.cancelling && a.label === b.label && a.detail === b.detail;
}

export function useToolbarBackupStatus(state: Pick<StateCell<DataWorkState>, "get" | "subscribe">): ToolbarBackupStatus {
  const shown = useRef<ToolbarBackupStatus>(null);
  return useSyncExternalStore(state.subscribe, () => {
    const next = toolbarBackupStatus(state.get());
    if (!sameStatus(shown.current, next)) shown.current = next;
    return shown.current;
  });
}
