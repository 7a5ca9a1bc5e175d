// The menus' commands as this build carries them out. Showing a file goes
// through the core's `show_in_finder` and opening a folder through
// `open_local_resource`, which refuse paths outside the grants;
// list edits change the app state, whose saving follows from the change.
// Commands not built yet answer like any unbuilt core command, with a notice.
import type { NativeClient } from "../../platform/native";
import { NativeClientError } from "../../platform/native";
import type { StateCell } from "../../stores/activation";
import { newUndoId, type AppHistory } from "../../stores/history";
import type { MenuActions, MenuCommand } from "./actions";
import * as edits from "./listEdits";
import { localeWritesDayFirst, parseTimeText, TIME_TEXT_HELP, timeLabel, type AlarmSoundId } from "../../model/alarms";
import type { AlarmStore } from "../../stores/alarms";
import { snooze, snoozeToast } from "../../model/trays";
import { REVEAL_LABEL } from "./sharedEntries";

export interface MenuActionDeps {
  native: Pick<NativeClient, "revealInFileManager" | "openLocalResource">;
  writeClipboard(text: string): Promise<void>;
  state: Pick<StateCell<edits.StateRecord>, "get" | "update">;
  history: Pick<AppHistory, "record">;
  showError(text: string): void;
  alarms?: AlarmMenuDeps;
  /** The week's first day for typed snooze times, 0 = Sunday. */
  firstDay?(): number;
}

/** The failure an unbuilt command answers with. */
export function notAvailable(what: string): NativeClientError {
  return new NativeClientError("unsupported", `${what} is not available in this build`);
}

const UNBUILT: Record<Exclude<MenuCommand, BuiltCommand>, string> = {
  showInProject: "Show in Project",
  openOverview: "Open Overview",
  newFile: "New File",
  newFolder: "New Folder",
  rename: "Rename",
  duplicate: "Duplicate",
  share: "Share online",
  lock: "Lock with PIN",
  removeLock: "Remove Lock",
  addToInbox: "Add to Inbox",
  removeFromInbox: "Remove from Inbox",
  removeFromSidebar: "Remove from Sidebar",
  setDone: "Mark as Done",
  archive: "Archive",
  addToNewFolder: "New folder",
  moveToFolder: "Move to Folder",
  moveFileToProject: "Move to Project",
  moveFolderToProject: "Move to Project",
  addFolderToProject: "Add to Project as Folder",
  toggleProjectLink: "Link to Projects",
  newCollection: "New Folder",
  shareCollection: "Share online",
  revealCollection: REVEAL_LABEL,
  showCollectionOnBoard: "Show only this Folder on Board",
  openOldCollectionBoard: "Open old Folder Board",
  focusCollection: "Focus",
  renameCollection: "Rename",
  archiveCollection: "Archive",
  disconnectCollection: "Disconnect Folder",
  addCollectionToToday: "Add to Today",
  planFile: "Add to Planner",
  newAllDayEvent: "New All-Day Event",
  setRepeating: "Repeat every week",
  setRollover: "Rollover",
  removeFromPlanner: "Remove from Planner",
};

type BuiltCommand =
  | "reveal" | "openFolder" | "copyText" | "addToNext" | "removeFromNext" | "setFavorite" | "setPinned" | "removeFromRecent" | "setFolderColor"
  | "toggleFolderMembership" | "removeFromFolder" | "setCollectionColor" | "moveCollection" | "togglePlannedFile" | "togglePlannedCollection"
  | "removeCollectionFromPlanner" | "snoozeUntil" | "snoozeFromText" | "unsnooze" | AlarmCommand;

type AlarmCommand = "setAlarmAt" | "setAlarmFromText" | "setAlarmSound" | "removeAlarm";

/** What the alarm entries need: the alarm store and the page's audio. */
export interface AlarmMenuDeps {
  store: Pick<AlarmStore, "set" | "clear" | "setSound">;
  /** Creates or resumes the page's audio on this user action, so alarms can sound. */
  unlockAudio(): void;
  playSound(sound: AlarmSoundId): void;
}

/** What the preview shows when a typed time names none. */
export { TIME_TEXT_HELP };

function timeFromText(text: string, firstDay: number): number {
  const at = parseTimeText(text, new Date(), { firstDay, dayFirst: localeWritesDayFirst() });
  if (!at) throw new Error(TIME_TEXT_HELP);
  return at.getTime();
}

export function createMenuActions({ native, writeClipboard, state, history, showError, alarms, firstDay = () => 1 }: MenuActionDeps): MenuActions {
  const edit = (change: (record: edits.StateRecord) => edits.StateRecord) => {
    state.update(change);
    return Promise.resolve();
  };
  // Next changes can be undone; a change that left the list as it was records nothing.
  const editNext = (change: (record: edits.StateRecord) => edits.StateRecord, message: string) => {
    const before = state.get().nextFiles;
    state.update(change);
    const after = state.get().nextFiles;
    if (after !== before) history.record({ type: "nextFiles", snapshot: before ?? [], next: after }, message);
    return Promise.resolve();
  };
  // Snoozing or waking documents can be undone; woken ones go to the front of the Inbox.
  const editSnoozes = (paths: string[], until: number | null) => {
    const before = (state.get().inboxSnoozes ?? {}) as Record<string, number>;
    const patch = snooze(state.get(), paths, until);
    state.update((record) => ({ ...record, ...patch }));
    history.record({ type: "inboxSnoozes", snapshot: before, next: patch.inboxSnoozes }, snoozeToast(paths.length, until === null ? null : timeLabel(until, Date.now())));
    return Promise.resolve();
  };
  const snoozeUntil = (paths: string[], at: number) => editSnoozes(paths, at);
  const alarmActions: Pick<MenuActions, AlarmCommand> = alarms
    ? {
        setAlarmAt: async (paths, at) => {
          alarms.unlockAudio();
          alarms.store.set(paths, at);
        },
        setAlarmFromText: async (paths, text) => {
          const at = timeFromText(text, firstDay());
          alarms.unlockAudio();
          alarms.store.set(paths, at);
        },
        setAlarmSound: async (sound) => {
          alarms.unlockAudio();
          alarms.store.setSound(sound);
          alarms.playSound(sound);
        },
        removeAlarm: async (paths) => alarms.store.clear(paths),
      }
    : {
        setAlarmAt: () => Promise.reject(notAvailable("Alarms")),
        setAlarmFromText: () => Promise.reject(notAvailable("Alarms")),
        setAlarmSound: () => Promise.reject(notAvailable("Alarms")),
        removeAlarm: () => Promise.reject(notAvailable("Alarms")),
      };
  const unbuilt = Object.fromEntries(
    Object.entries(UNBUILT).map(([command, what]) => [command, () => Promise.reject(notAvailable(what))]),
  ) as unknown as Pick<MenuActions, keyof typeof UNBUILT>;
  return {
    ...unbuilt,
    ...alarmActions,
    showError,
    snoozeUntil,
    snoozeFromText: (paths, text) => snoozeUntil(paths, timeFromText(text, firstDay())),
    unsnooze: (paths) => editSnoozes(paths, null),
    reveal: async (path) => void (await native.revealInFileManager(path)),
    // The folder opens in the application the system gives folders (its file manager).
    openFolder: async (path) => void (await native.openLocalResource(path, false)),
    copyText: writeClipboard,
    addToNext: (paths, place) => editNext((record) => edits.addToNext(record, paths, place), `Added to ${place} of Next`),
    removeFromNext: (paths) => editNext((record) => edits.removeFromNext(record, paths), "Removed from Next"),
    setFavorite: (paths, favorite) => edit((record) => edits.setFavorite(record, paths, favorite)),
    setPinned: (paths, pinned) => edit((record) => edits.setInList(record, "pinnedFiles", paths, pinned)),
    removeFromRecent: (paths) => edit((record) => edits.setInList(record, "recentFiles", paths, false)),
    setFolderColor: (path, color) => edit((record) => edits.setFolderColor(record, path, color)),
    toggleFolderMembership: (folderId, path) => edit((record) => edits.toggleFolderMembership(record, folderId, path)),
    removeFromFolder: (folderId, paths) => edit((record) => edits.removeFromFolder(record, folderId, paths)),
    setCollectionColor: (folderId, color) => edit((record) => edits.setCollectionColor(record, folderId, color)),
    // A Folder moved up or down can be undone, as a reorder by its header can.
    moveCollection: (folderId, delta) => {
      const before = state.get().fileGroups;
      state.update((record) => edits.moveCollection(record, folderId, delta));
      if (state.get().fileGroups !== before) history.record({ type: "groupMove", undoId: newUndoId("group-move"), previousGroups: before });
      return Promise.resolve();
    },
    togglePlannedFile: (path, day) => edit((record) => edits.togglePlannedFile(record, path, day)),
    togglePlannedCollection: (kind, id, day) => edit((record) => edits.togglePlannedCollection(record, kind, id, day)),
    removeCollectionFromPlanner: (kind, id) => edit((record) => edits.removeCollectionFromPlanner(record, kind, id)),
  };
}
