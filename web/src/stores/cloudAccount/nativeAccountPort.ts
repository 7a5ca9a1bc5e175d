// The account store's port onto the core's cloud account commands.
import { nativeClient } from "../../platform/native";
import { CloudAccountStore, type AccountPort } from "./accountStore";

export const nativeAccountPort: AccountPort = {
  status: () => nativeClient.invoke("cloud_account_status"),
  start: () => nativeClient.invoke("cloud_account_start"),
  cancel: (attemptId) => nativeClient.invoke("cloud_account_cancel", { attemptId }),
  signOut: () => nativeClient.invoke("cloud_sign_out"),
};

let shared: CloudAccountStore | null = null;

/** The page's one account store. */
export function cloudAccountStore(): CloudAccountStore {
  shared ??= new CloudAccountStore(nativeAccountPort);
  return shared;
}
