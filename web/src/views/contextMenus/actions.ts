// The narrow set of commands a context menu may ask for. Menus hold calls as
// data ({command, args}), so a table of targets can be checked without
// running anything, and tests swap the whole interface for a recording one.
import type { AlarmSoundId } from "../../model/alarms";
import type { CollectionKind, WeekdayName } from "../../model/appState";
import type { LinkTarget } from "../../model/projectLayout";
import { asNativeError } from "../../platform/native";

export type NextPlace = "top" | "bottom";

export interface MenuActions {
  /** Shows a failure; every command's error ends here. */
  showError(text: string): void;

  reveal(path: string): Promise<void>;
  copyText(text: string): Promise<void>;
  showInProject(path: string): Promise<void>;
  openFolder(path: string): Promise<void>;
  openOverview(projectId: string): Promise<void>;
  newFile(folderPath: string): Promise<void>;
  newFolder(folderPath: string): Promise<void>;
  rename(path: string): Promise<void>;
  /** Duplicates a document of the Folder `folderId`. */
  duplicate(path: string, folderId: string): Promise<void>;
  share(path: string): Promise<void>;
  lock(path: string): Promise<void>;
  removeLock(path: string): Promise<void>;

  addToNext(paths: string[], place: NextPlace): Promise<void>;
  removeFromNext(paths: string[]): Promise<void>;
  addToInbox(paths: string[]): Promise<void>;
  removeFromInbox(paths: string[]): Promise<void>;
  /** Snoozes the Inbox files until `at` (milliseconds). */
  snoozeUntil(paths: string[], at: number): Promise<void>;
  /** Snoozes until the time the text names ("fri 3pm"); a text that names none is an error. */
  snoozeFromText(paths: string[], text: string): Promise<void>;
  unsnooze(paths: string[]): Promise<void>;
  setAlarmAt(paths: string[], at: number): Promise<void>;
  setAlarmFromText(paths: string[], text: string): Promise<void>;
  /** The sound of new alarms; it plays once. */
  setAlarmSound(sound: AlarmSoundId): Promise<void>;
  removeAlarm(paths: string[]): Promise<void>;
  setFavorite(paths: string[], favorite: boolean): Promise<void>;
  setPinned(paths: string[], pinned: boolean): Promise<void>;
  removeFromRecent(paths: string[]): Promise<void>;
  removeFromSidebar(paths: string[]): Promise<void>;
  setDone(paths: string[], done: boolean): Promise<void>;
  archive(paths: string[]): Promise<void>;

  setFolderColor(path: string, color: string | null): Promise<void>;
  toggleFolderMembership(folderId: string, path: string): Promise<void>;
  addToNewFolder(paths: string[], name: string): Promise<void>;
  moveToFolder(paths: string[], fromFolderId: string, toFolderId: string): Promise<void>;
  removeFromFolder(folderId: string, paths: string[]): Promise<void>;
  moveFileToProject(path: string, projectId: string): Promise<void>;
  moveFolderToProject(folderId: string, projectId: string | null): Promise<void>;
  /** Moves a plain folder into the Project's folder as a new Folder. */
  addFolderToProject(path: string, projectId: string): Promise<void>;
  toggleProjectLink(projectId: string, target: LinkTarget): Promise<void>;

  newCollection(projectId: string | null): Promise<void>;
  shareCollection(folderId: string): Promise<void>;
  /** Shows the Folder's folder in the file manager, once it is made sure to exist. */
  revealCollection(folderId: string): Promise<void>;
  showCollectionOnBoard(folderId: string): Promise<void>;
  openOldCollectionBoard(folderId: string): Promise<void>;
  focusCollection(folderId: string | null): Promise<void>;
  renameCollection(folderId: string): Promise<void>;
  setCollectionColor(folderId: string, color: string | null): Promise<void>;
  moveCollection(folderId: string, delta: -1 | 1): Promise<void>;
  archiveCollection(folderId: string): Promise<void>;
  disconnectCollection(folderId: string): Promise<void>;

  togglePlannedFile(path: string, day: WeekdayName): Promise<void>;
  /** Asks for the day in the Add to planner dialog, then plans the document on it. */
  planFile(path: string): Promise<void>;
  togglePlannedCollection(kind: CollectionKind, id: string, day: WeekdayName): Promise<void>;
  addCollectionToToday(kind: CollectionKind, id: string): Promise<void>;
  removeCollectionFromPlanner(kind: CollectionKind, id: string): Promise<void>;
  newAllDayEvent(day: WeekdayName): Promise<void>;
  setRepeating(paths: string[], day: WeekdayName, repeat: boolean): Promise<void>;
  setRollover(paths: string[], rollover: boolean): Promise<void>;
  removeFromPlanner(paths: string[], day: WeekdayName): Promise<void>;
}

export type MenuCommand = Exclude<keyof MenuActions, "showError">;

/** One command with its arguments, as an entry carries it. */
export type MenuCall = { [K in MenuCommand]: { command: K; args: Parameters<MenuActions[K]> } }[MenuCommand];

/** The arguments before a last one that takes text. */
type TextHead<P> = P extends [...infer Head, infer Last] ? (string extends Last ? Head : never) : never;

/** A call whose last argument is the text the user typed (a name, a colour). */
export type TextCall = { [K in MenuCommand]: TextHead<Parameters<MenuActions[K]>> extends never ? never : { command: K; args: TextHead<Parameters<MenuActions[K]>> } }[MenuCommand];

/** The arguments before a last one that takes a time in milliseconds. */
type AtHead<P> = P extends [...infer Head, infer Last] ? (number extends Last ? Head : never) : never;

/** A call whose last argument is the time the user chose (a calendar, a date field). */
export type AtCall = { [K in MenuCommand]: AtHead<Parameters<MenuActions[K]>> extends never ? never : { command: K; args: AtHead<Parameters<MenuActions[K]>> } }[MenuCommand];

export function atCall<K extends MenuCommand>(command: K, ...args: AtHead<Parameters<MenuActions[K]>>): AtCall {
  return { command, args } as unknown as AtCall;
}

/** The call with the chosen time as its last argument. */
export function withTime(chosen: AtCall, at: number): MenuCall {
  return { command: chosen.command, args: [...chosen.args, at] } as unknown as MenuCall;
}

export function call<K extends MenuCommand>(command: K, ...args: Parameters<MenuActions[K]>): MenuCall {
  return { command, args } as MenuCall;
}

export function textCall<K extends MenuCommand>(command: K, ...args: TextHead<Parameters<MenuActions[K]>>): TextCall {
  return { command, args } as unknown as TextCall;
}

/** Runs a call; a failure becomes a notice instead of a silent success. */
export async function runCall(actions: MenuActions, menuCall: MenuCall | TextCall, text?: string): Promise<void> {
  const args: unknown[] = text === undefined ? [...menuCall.args] : [...menuCall.args, text];
  try {
    // Called on the actions object, so a class that implements them keeps its `this`.
    await Reflect.apply(actions[menuCall.command] as (...values: unknown[]) => Promise<void>, actions, args);
  } catch (error) {
    actions.showError(asNativeError(error).message);
  }
}
