// The update store's port onto the core's update commands and the window.
import { nativeClient } from "../../platform/native";
import { listenNativeEvent } from "../../platform/nativeEvents";
import { UpdateStatusStore, type UpdatePort } from "./updateStatusStore";

export const nativeUpdatePort: UpdatePort = {
  status: () => nativeClient.invoke("update_status"),
  check: () => nativeClient.invoke("update_check"),
  install: (version) => nativeClient.invoke("update_install", { version }),
  listen: (handler) => listenNativeEvent<unknown>("update-status", ({ payload }) => handler(payload)),
  requestClose: () => nativeClient.currentWindow().close(),
};

let shared: UpdateStatusStore | null = null;

/** The page's one store, started on first use. */
export function updateStatusStore(): UpdateStatusStore {
  shared ??= new UpdateStatusStore(nativeUpdatePort);
  shared.start();
  return shared;
}
