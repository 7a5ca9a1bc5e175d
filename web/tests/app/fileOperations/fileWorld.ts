// A library on a pretend disk for the file operations: relocating moves the
// file and makes the saved lists follow, as the frame does.
import { remappedSavedPaths } from "../../../src/model/pathRemap";
import { NativeClientError } from "../../../src/platform/native";
import type { HistoryEntry } from "../../../src/stores/history";

export function fileWorld(files: string[], initial: Record<string, unknown> = {}) {
  const disk = new Set(files);
  const folders = new Set<string>();
  let settings: Record<string, unknown> = { homeFolder: "/lib", fileTree: [], ...initial };
  const recorded: { entry: HistoryEntry; message?: string }[] = [];
  const toasts: string[] = [];
  let ids = 0;
  const world = {
    disk,
    folders,
    recorded,
    toasts,
    settings: () => settings,
    updateSettings: (patch: Record<string, unknown>) => void (settings = { ...settings, ...patch }),
    library: () => (typeof settings.homeFolder === "string" ? settings.homeFolder : null),
    pathExists: async (path: string) => disk.has(path) || folders.has(path),
    createDirectory: async (path: string) => void folders.add(path),
    relocate: async (from: string, to: string) => {
      if (!disk.has(from)) throw new NativeClientError("missing", `gone: ${from}`);
      if (disk.has(to)) throw new NativeClientError("already_exists", `taken: ${to}`);
      disk.delete(from);
      disk.add(to);
      world.updateSettings(remappedSavedPaths(settings, from, to));
      return to;
    },
    record: (entry: HistoryEntry, message?: string) => void recorded.push({ entry, ...(message === undefined ? {} : { message }) }),
    newId: () => `id-${++ids}`,
    showErrorToast: (text: string) => void toasts.push(text),
    log: () => undefined,
  };
  return world;
}
