import { useSyncExternalStore } from "react";
import type { UpdateStatusStore, UpdateStoreState } from "../../stores/updates";

export function useUpdateStore(store: UpdateStatusStore): UpdateStoreState {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.state,
  );
}
