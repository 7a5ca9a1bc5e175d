// What the conflict flow says, in the dialog's status line and in toasts.
import { basename } from "../../platform/paths";

export const preservedText = (copyPath: string) => `Velmar preserved your edits in ${basename(copyPath)}.`;
export const PRESERVE_FAILED = "Velmar could not check the changed file or prepare its recovery copy. Your unsaved changes remain in Velmar.";
export const STATUS_PRESERVING = "Preserving your Velmar version…";
export const STATUS_SAFE = "Both versions are safe. Choose how to resolve the original file.";
export const STATUS_COPY_FAILED = "The recovery copy could not be created. Autosave remains paused; retry to keep both versions safe.";
export const STATUS_RELOADING = "Reloading the external version…";
export const STATUS_RELOADING_FOR_COPY = "Reloading the external version before opening your preserved copy…";
export const STATUS_RELOAD_FAILED = "The external version could not be reloaded. Nothing was discarded; both versions remain preserved.";
export const RELOADED = "Reloaded the external version. Your Velmar version remains in the conflict copy.";
export const STATUS_CHECKING = "Checking the latest disk revision before saving…";
export const KEPT = "Kept the Velmar version. The preserved conflict copy remains available.";
export const STATUS_CHANGED_AGAIN = "The file changed again before Velmar could save. Nothing was overwritten; review the latest version and try again.";
export const STATUS_KEEP_FAILED = "Velmar could not save this version. Nothing was overwritten; both versions remain preserved.";
export const REMOVED_WITH_CHANGES = "A file was removed outside Velmar while it still has unsaved changes. It remains open so you can save a recovery copy.";

export const dialogTitle = (path: string) => `${basename(path)} changed outside Velmar`;
export const dialogBodyWithCopy = (copyPath: string) =>
  `Autosave is paused. Your version is safe in ${basename(copyPath)}. Choose which version to show in the original file.`;
export const DIALOG_BODY_WITHOUT_COPY = "Autosave is paused. Velmar must preserve your version before this conflict can be resolved.";
