// The window's one listener for key presses that no view handled: Back and
// Forward, the view and sidebar commands, Ctrl+Z outside text fields and the
// Escape key. The first rule that matches takes the press.
import type { KeyPress } from "../../stores/shortcuts";
import type { HistoryEntry } from "../../stores/history";
import type { AppMode } from "../window";
import { isInChat, isInDialog, isInEditor, isTyping, overlayOpen } from "./keyTargets";

export type EditDirection = "undo" | "redo";

/** Entries that Ctrl+Z outside a text field undoes before the editor's own history. */
const FRAME_UNDO = new Set<HistoryEntry["type"]>(["fileArchive", "panelTrash", "panelGroups", "panelItemMove", "fileRelocation", "fileRename", "groupMove"]);
const FRAME_REDO = new Set<HistoryEntry["type"]>(["fileRelocation", "fileRename", "groupMove", "panelGroups", "panelItemMove"]);

export interface KeyDispatcherDeps {
  matches(event: KeyPress, actionId: string): boolean;
  inRepair(): boolean;
  back(): void;
  forward(): void;
  toggleLast(): void;
  switchMode(mode: AppMode): void;
  /** Opens Settings, on the Shortcuts tab when asked. */
  openSettings(tab?: "shortcuts"): void;
  toggleSidebar(side: "left" | "right"): void;
  newFile(): void;
  /** The newest entries of the application history. */
  newestEntry(direction: EditDirection): HistoryEntry | undefined;
  /** A change is under way that records its entry only when it ends. */
  changePending(): boolean;
  runHistory(direction: EditDirection): void;
  /** Undo or redo in the editor's own history, focus or not; answers whether it had anything to undo or redo. */
  runEditorHistory(direction: EditDirection): boolean;
  editorShowsDocument(): boolean;
  leaveEditor(): void;
  /** True when an error toast was shown and is now going. */
  dismissErrorToast(): boolean;
  escapeAction(): void;
  /** The AI chat panel is open: Escape is its Escape action before anything selected in the right panel. */
  chatOpen?(): boolean;
  /** Whether anything covers the page (dialogs, menus, popovers); defaults to the page's own overlays. */
  overlayOpen?(): boolean;
  /** The Project tab keys: the Project at a position (from 0) of the Projects list. */
  projectTab?(position: number): void;
  /** Tab and Shift+Tab: the next or previous keyboard zone. */
  moveZone?(step: -1 | 1): void;
  /** An arrow key or Enter in the keyboard zone; answers whether it did something. */
  zoneKey?(key: "ArrowUp" | "ArrowDown" | "ArrowLeft" | "ArrowRight" | "Enter"): boolean;
  /** The search command: the file manager's search field, else the sidebar search; answers whether either was there. */
  search?(): boolean;
  /** The file and folder commands: save, open by dialog, a new folder in the library folder, add a folder. */
  fileCommands?: Partial<Record<FileCommand, () => void>>;
  /** The right panel's selected item: its alternate opening, and Escape putting it away. */
  rightItem?: { selected(): boolean; activateAlternate(): boolean; clearToPlanner(): void; group?(): boolean; ungroup?(): boolean };
}

export type FileCommand = "file.save" | "file.open" | "folder.new" | "folder.open";
const FILE_COMMANDS: readonly FileCommand[] = ["folder.new", "folder.open", "file.save", "file.open"];

const ZONE_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Enter"]);

const VIEWS: readonly [string, AppMode][] = [["view.editor", "editor"], ["view.planner", "planner"], ["view.board", "board"]];
/** Menu actions: the page sees their keys first, and the native menu acts only on a key the page left. */
const SETTINGS: readonly [string, "shortcuts" | undefined][] = [["settings.open", undefined], ["shortcuts.open", "shortcuts"]];

function combination(event: KeyboardEvent): "undo" | "redo" | null {
  if (event.key.toLowerCase() !== "z" || !(event.ctrlKey || event.metaKey) || event.altKey) return null;
  return event.shiftKey ? "redo" : "undo";
}

/** Builds the listener; install it on the document in the bubbling phase. */
export function createKeyDispatcher(deps: KeyDispatcherDeps): (event: KeyboardEvent) => void {
  const covered = deps.overlayOpen ?? (() => overlayOpen());
  return (event) => {
    if (deps.inRepair()) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const target = event.target;
    const typing = isTyping(target);
    const take = (run: () => void) => {
      event.preventDefault();
      run();
    };
    if (event.key === "Tab" && isInChat(target)) return;
    if (deps.projectTab) {
      for (let position = 0; position < 9; position++) {
        if (deps.matches(event, `sidebar.tab${position + 1}`)) return take(() => deps.projectTab!(position));
      }
    }
    if (!typing && deps.matches(event, "file.toggleLast") && !covered()) return take(deps.toggleLast);
    const outsideDialogs = !isInDialog(target) && !isInChat(target);
    if (!typing && outsideDialogs) {
      if (deps.matches(event, "file.back")) return take(deps.back);
      if (deps.matches(event, "file.forward")) return take(deps.forward);
    }
    // In the editor only a key the editor left alone moves the zone. Overlays
    // are looked for last: a search of the whole page, long in a long document.
    if (deps.moveZone && outsideDialogs && (!typing || (isInEditor(target) && !event.defaultPrevented))) {
      const step = deps.matches(event, "zone.previous") ? -1 : deps.matches(event, "zone.next") ? 1 : 0;
      if (step !== 0 && !covered()) return take(() => deps.moveZone!(step));
    }
    const plain = !event.metaKey && !event.ctrlKey && !event.altKey && !event.shiftKey;
    // Enter on a button or link is that control's own press.
    const control = event.key === "Enter" && target instanceof Element && target.closest("button, a[href], [role='button'], [role='option'], [role='tab']") !== null;
    if (deps.zoneKey && plain && ZONE_KEYS.has(event.key) && !typing && !control && outsideDialogs && !event.defaultPrevented && !covered()) {
      if (deps.zoneKey(event.key as Parameters<NonNullable<KeyDispatcherDeps["zoneKey"]>>[0])) return take(() => undefined);
    }
    // The panel's items picked together are grouped or ungrouped; with none picked the keys go on.
    if (deps.rightItem && !typing && !event.defaultPrevented && deps.matches(event, "panel.ungroup") && deps.rightItem.ungroup?.()) return take(() => undefined);
    if (deps.rightItem && !typing && !event.defaultPrevented && deps.matches(event, "panel.group") && deps.rightItem.group?.()) return take(() => undefined);
    if (deps.rightItem && !typing && !event.defaultPrevented && deps.rightItem.selected() && deps.matches(event, "rightPanel.activateAlternate")) {
      if (deps.rightItem.activateAlternate()) return take(() => undefined);
    }
    if (deps.search && !event.defaultPrevented && deps.matches(event, "search") && deps.search()) return take(() => undefined);
    for (const [id, mode] of VIEWS) if (!event.defaultPrevented && deps.matches(event, id)) return take(() => deps.switchMode(mode));
    for (const [id, tab] of SETTINGS) if (!event.defaultPrevented && deps.matches(event, id)) return take(() => deps.openSettings(tab));
    if (deps.matches(event, "file.new")) return take(deps.newFile);
    for (const id of FILE_COMMANDS) {
      const run = deps.fileCommands?.[id];
      if (run && deps.matches(event, id)) return take(run);
    }
    const edit = combination(event);
    if (edit !== null) {
      // A text field keeps its own undo, always.
      if (typing) return;
      const newest = deps.newestEntry(edit);
      // A change still being recorded is newer than anything in either history: undo waits for it.
      const frameFirst = (edit === "undo" && deps.changePending()) || (newest !== undefined && (edit === "undo" ? FRAME_UNDO : FRAME_REDO).has(newest.type));
      if (frameFirst || !deps.editorShowsDocument()) return take(() => deps.runHistory(edit));
      // An editor with nothing to undo leaves the press to the newest change elsewhere (or the notice that there is none).
      return take(() => deps.runEditorHistory(edit) || deps.runHistory(edit));
    }
    if (deps.matches(event, "sidebar.left")) return take(() => deps.toggleSidebar("left"));
    if (deps.matches(event, "sidebar.right")) return take(() => deps.toggleSidebar("right"));
    if (event.key === "Escape" && !event.metaKey && !event.ctrlKey && !event.shiftKey) {
      // The editor's own keymap answers Escape too (selecting the parent node); leaving it wins unless a menu is open.
      if (isInEditor(target)) return covered() ? undefined : take(deps.leaveEditor);
      if (typing || event.defaultPrevented) return;
      if (deps.dismissErrorToast()) return take(() => undefined);
      if (covered()) return;
      if (deps.chatOpen?.()) return take(deps.escapeAction);
      if (deps.rightItem?.selected()) return take(() => deps.rightItem!.clearToPlanner());
      return take(deps.escapeAction);
    }
  };
}
