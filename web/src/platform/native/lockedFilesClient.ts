import { asNativeError } from "./nativeError";
import { platformWords } from "../platformWords";
import type { ArgsParam, CommandArgs, CommandName } from "../shell";
import { nativeClient } from "./nativeClient";

async function call<N extends CommandName>(command: N, args: CommandArgs<N>, operation: string): Promise<unknown> {
  try {
    return await nativeClient.invoke<N>(command, ...([args] as ArgsParam<N>));
  } catch (error) {
    throw asNativeError(error, operation);
  }
}

/** The locked-files commands behind the lock dialogs. */
export const lockedFilesClient = {
  status: () => call("locked_files_status", {}, "locked files"),
  setup: (pin: string) => call("locked_files_setup", { pin }, "set up locked files"),
  unlockWithPin: (pin: string) => call("locked_files_unlock_with_pin", { pin }, "unlock"),
  unlockWithOwnerAuth: (reason: string) => call("locked_files_unlock_with_owner_auth", { reason }, `confirm with ${platformWords.yourPassword}`),
  changePin: (current: string | null, pin: string) => call("locked_files_change_pin", { current, pin }, "change PIN"),
  recoveryKey: () => call("locked_files_recovery_key", {}, "show recovery key"),
  importRecoveryKey: (key: string, pin: string, replace = false) =>
    call("locked_files_import_recovery_key", replace ? { key, pin, replace } : { key, pin }, "import recovery key"),
  lockNow: () => call("locked_files_lock_now", {}, "locked files"),
  touch: () => call("locked_files_touch", {}, "locked files"),
  setAutoLock: (minutes: number | null) => call("locked_files_set_auto_lock", { minutes }, "locked files"),
  lockFile: (path: string, expectedRevision: string, destination: string) => call("locked_file_lock", { path, expectedRevision, destination }, "lock file"),
  removeLock: (path: string, expectedRevision: string, destination: string) => call("locked_file_remove_lock", { path, expectedRevision, destination }, "remove lock"),
};
