// The frame's navigation: switching modes, the Escape action, Back and
// Forward through documents, and the window-level key listener that reaches them.
import type { DocumentSet } from "../../stores/activation";
import type { AppHistory } from "../../stores/history";
import { shortcutBindings as defaultBindings, type ShortcutBindings } from "../../stores/shortcuts";
import type { FrameData } from "../applyLoadedState";
import { APP_MODES, type AppMode } from "../window";
import { historyStep, steppedHistory } from "./documentHistory";
import { createKeyDispatcher, type EditDirection } from "./keyDispatcher";
import { escapeOutcome, switchedMode, type EscapeMode, type ModeHistory } from "./modes";

export interface NavigationFrame {
  settings(): FrameData;
  updateSettings(patch: FrameData): void;
  /** Builds the mode's pane on its first visit. */
  visit(mode: AppMode): void;
  documents: DocumentSet;
  history: AppHistory;
  notices: { dismissErrorToast(): boolean };
  inRepair(): boolean;
  newFile(): void;
  openSettings(tab?: "shortcuts"): void;
  /** Ties shortcut changes to the native menu and browser; absent outside the shell. */
  sendShortcutsToNative?: boolean;
}

const isMode = (value: unknown): value is AppMode => APP_MODES.includes(value as AppMode);

/** Buttons shown in the toolbar, by mode; a missing key means shown. */
function toolbarShows(settings: FrameData, mode: AppMode): boolean {
  const key = `show${mode === "creator" ? "Creator" : mode[0]!.toUpperCase() + mode.slice(1)}Button`;
  return settings[key] !== false;
}

export class Navigation {
  #previous: AppMode | null = null;
  #lastNonDefault: AppMode | null = null;

  constructor(
    private readonly frame: NavigationFrame,
    private readonly bindings: ShortcutBindings = defaultBindings,
  ) {}

  get mode(): AppMode {
    const mode = this.frame.settings().appMode;
    return isMode(mode) ? mode : "editor";
  }

  get previousMode(): AppMode | null {
    return this.#previous;
  }

  #defaultView(): AppMode {
    const view = this.frame.settings().defaultView;
    return isMode(view) ? view : "editor";
  }

  #modeHistory(): ModeHistory {
    return { mode: this.mode, previous: this.#previous, lastNonDefault: this.#lastNonDefault };
  }

  /** Every button, command, event and tool switches the mode through here. */
  switchMode(mode: AppMode): void {
    this.frame.visit(mode);
    const before = this.#modeHistory();
    const after = switchedMode(before, mode, this.#defaultView());
    if (after === before) return;
    this.#previous = after.previous;
    this.#lastNonDefault = after.lastNonDefault;
    this.frame.updateSettings({ appMode: mode });
  }

  /** The Escape action: the next mode of the cycle, or between the default view and the last other one. */
  escape(): void {
    const settings = this.frame.settings();
    const outcome = escapeOutcome({
      history: this.#modeHistory(),
      defaultView: this.#defaultView(),
      escapeMode: (settings.escapeMode === "toggle-default" ? "toggle-default" : "cycle") as EscapeMode,
      browserSplit: settings.browserSplit === true,
      shown: (mode) => toolbarShows(settings, mode),
      // The chat mode is the chat's centre placement; a docked chat is not in the cycle.
      chatCentred: this.chatCentred(),
    });
    if (outcome === null) return;
    if ("closeSplitOnly" in outcome) {
      this.frame.updateSettings({ browserSplit: false });
      return;
    }
    if (outcome.closeSplit) this.frame.updateSettings({ browserSplit: false });
    this.switchMode(outcome.mode);
  }

  /** Where the community chat sits; it has no docked placement in this build. */
  chatCentred: () => boolean = () => true;

  back(): Promise<void> {
    return this.#step(-1);
  }

  forward(): Promise<void> {
    return this.#step(1);
  }

  async #step(direction: -1 | 1): Promise<void> {
    const documents = this.frame.documents;
    const { history, activeFile } = documents.state.get();
    const step = historyStep(history, activeFile, direction);
    if (step === null) return;
    documents.state.update((s) => ({ ...s, history: steppedHistory(s.history, step) }));
    await documents.requestDocumentActivation({ path: step.path, source: "tree", disposition: "replace-open-set" });
  }

  async toggleLast(): Promise<void> {
    const { previousActivePath, activeFile } = this.frame.documents.state.get();
    if (previousActivePath === null || previousActivePath === activeFile) return;
    await this.frame.documents.requestDocumentActivation({ path: previousActivePath, source: "tree", disposition: "replace-open-set" });
  }

  /** Listens for keys on the document; the returned function stops it. */
  install(target: Document = document): () => void {
    const listener = createKeyDispatcher({
      matches: (event, id) => this.bindings.matchesAction(event, id),
      inRepair: () => this.frame.inRepair(),
      back: () => void this.back(),
      forward: () => void this.forward(),
      toggleLast: () => void this.toggleLast(),
      switchMode: (mode) => this.switchMode(mode),
      toggleSidebar: (side) => this.toggleSidebar(side),
      newFile: () => this.frame.newFile(),
      openSettings: (tab) => this.frame.openSettings(tab),
      newestEntry: (direction) => this.frame.history.getState()[direction].at(-1),
      runHistory: (direction) => void (direction === "undo" ? this.frame.history.undoLatestEntry() : this.frame.history.redoLatestEntry()),
      runEditorHistory: (direction) => editorHistory(target, direction),
      editorShowsDocument: () => this.mode === "editor" && this.frame.documents.state.get().activeFile !== null,
      leaveEditor: () => (target.activeElement as HTMLElement | null)?.blur(),
      dismissErrorToast: () => this.frame.notices.dismissErrorToast(),
      escapeAction: () => this.escape(),
    });
    target.addEventListener("keydown", listener);
    const stops = [() => target.removeEventListener("keydown", listener)];
    if (this.frame.sendShortcutsToNative) {
      void this.bindings.sendToNative();
      stops.push(this.bindings.subscribe(() => void this.bindings.sendToNative()));
    }
    return () => stops.forEach((stop) => stop());
  }

  /** Hiding a side also takes the keyboard zone that was on it (zones follow the settings). */
  toggleSidebar(side: "left" | "right"): void {
    const key = side === "left" ? "showLeftSidebar" : "showRightPanel";
    this.frame.updateSettings({ [key]: this.frame.settings()[key] === false });
  }
}

/** The editor's own undo or redo, reached by a key press given to the editor itself. */
function editorHistory(target: Document, direction: EditDirection): void {
  const editor = target.querySelector<HTMLElement>(".ProseMirror, .raw-markdown-editor textarea, textarea.raw-markdown-editor");
  if (!editor) return;
  editor.focus();
  const press = new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, shiftKey: direction === "redo", bubbles: true, cancelable: true });
  if (editor.dispatchEvent(press)) target.execCommand(direction);
}
