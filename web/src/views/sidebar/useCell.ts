import { useSyncExternalStore } from "react";
import type { StateCell } from "../../stores/activation";

export function useCell<T>(cell: StateCell<T>): T {
  return useSyncExternalStore(cell.subscribe, cell.get);
}
