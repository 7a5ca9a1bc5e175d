// The data-work state as the settings draw it: everything but the transfer's
// kind and status line, which they read from their own sources where they
// show. Every settings tab is drawn, hidden or not, so a redraw of the dialog
// at each step of a transfer cost as much as the step's own work.
import { useRef, useSyncExternalStore } from "react";
import type { StateCell } from "../../stores/activation";
import type { DataWorkState } from "./dataWorkState";

export type DataWorkWithoutTransfer = Omit<DataWorkState, "transfer" | "transferStatus">;

/** Whether `next` differs from `shown` in the transfer alone. */
export function onlyTransferDiffers(shown: DataWorkState, next: DataWorkState): boolean {
  for (const key of Object.keys(next) as (keyof DataWorkState)[]) if (key !== "transfer" && key !== "transferStatus" && shown[key] !== next[key]) return false;
  return true;
}

export function useDataWorkWithoutTransfer(state: Pick<StateCell<DataWorkState>, "get" | "subscribe">): DataWorkWithoutTransfer {
  const shown = useRef<DataWorkState | null>(null);
  return useSyncExternalStore(state.subscribe, () => {
    const next = state.get();
    if (shown.current === null || !onlyTransferDiffers(shown.current, next)) shown.current = next;
    return shown.current;
  });
}
