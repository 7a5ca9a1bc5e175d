// The account store's port onto the core's cloud account commands.
import { asNativeError, nativeClient, NativeClientError } from "../../platform/native";
import { CloudAccountStore, type AccountPort } from "./accountStore";

/** A failure as a cloud client error named by the account operation it ended, with the native code and `retryAfter`. */
export async function namedAccountCall<T>(operation: string, call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (error) {
    const native = asNativeError(error);
    throw new NativeClientError(native.code, native.message, { operation, retryAfter: native.retryAfter });
  }
}

export const nativeAccountPort: AccountPort = {
  status: () => namedAccountCall("Inspect account", () => nativeClient.invoke("cloud_account_status")),
  start: () => namedAccountCall("Sign in", () => nativeClient.invoke("cloud_account_start")),
  cancel: (attemptId) =>
    namedAccountCall("Cancel sign in", () => nativeClient.invoke("cloud_account_cancel", { attemptId })),
  signOut: () => namedAccountCall("Sign out", () => nativeClient.invoke("cloud_sign_out")),
};

let shared: CloudAccountStore | null = null;

/** The page's one account store. */
export function cloudAccountStore(): CloudAccountStore {
  shared ??= new CloudAccountStore(nativeAccountPort);
  return shared;
}
