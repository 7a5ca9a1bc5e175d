export { CHECK_FAILED, INSTALL_FAILED, offeredUpdate, UpdateStatusStore, type AvailableUpdate, type UpdatePort, type UpdateStatus, type UpdateStoreState } from "./updateStatusStore";
export { updateStatusStore } from "./nativeUpdatePort";
