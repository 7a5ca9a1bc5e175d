// The data-work state as the settings draw it: everything but the transfer's
// status line, which they read from its own source where it shows. Every
// settings tab is drawn, hidden or not, so a redraw per line of a running
// export cost as much as the line's own work.
import { useRef, useSyncExternalStore } from "react";
import type { StateCell } from "../../stores/activation";
import type { DataWorkState } from "./dataWorkState";

/** Whether `next` differs from `shown` in the status line only. */
export function onlyStatusDiffers(shown: DataWorkState, next: DataWorkState): boolean {
  for (const key of Object.keys(next) as (keyof DataWorkState)[]) if (key !== "transferStatus" && shown[key] !== next[key]) return false;
  return true;
}

export function useDataWorkWithoutStatus(state: Pick<StateCell<DataWorkState>, "get" | "subscribe">): Omit<DataWorkState, "transferStatus"> {
  const shown = useRef<DataWorkState | null>(null);
  return useSyncExternalStore(state.subscribe, () => {
    const next = state.get();
    if (shown.current === null || !onlyStatusDiffers(shown.current, next)) shown.current = next;
    return shown.current;
  });
}
