// The frame's navigation: switching modes, the Escape action, Back and
// Forward through documents, and the window-level key listener that reaches them.
import type { DocumentSet } from "../../stores/activation";
import type { AppHistory } from "../../stores/history";
import { shortcutBindings as defaultBindings, type ShortcutBindings } from "../../stores/shortcuts";
import type { FrameData } from "../applyLoadedState";
import { rightPanelTools } from "../rightPanelTools";
import { APP_MODES, type AppMode } from "../window";
import { historyStep, steppedHistory } from "./documentHistory";
import { createKeyDispatcher, type EditDirection, type FileCommand } from "./keyDispatcher";
import { escapeHeld } from "./keyTargets";
import { escapeOutcome, switchedMode, type EscapeMode, type ModeHistory } from "./modes";
import { sidebarRowPaths, steppedRightItem, steppedRightTab, steppedRow, steppedZone, ZONE_PULSE_MS, zoneStops, type KeyboardZone, type ZoneStop } from "./zones";
import { createStateCell, type StateCell } from "../../stores/activation";

/** What the keyboard reaches in the sidebar. */
export interface SidebarKeys {
  stepTab(step: -1 | 1): void;
  toggleProjectAt(position: number): void;
  /** Opens a document row the arrow keys reached, as a press on that row would. */
  openRow(path: string, row: Element): void;
  /** Shows a document reached by Back or Forward in the sidebar. */
  follow?(path: string): void;
}

export type ZoneKey = "ArrowUp" | "ArrowDown" | "ArrowLeft" | "ArrowRight" | "Enter";

/** What the keyboard reaches in the planner's days; the planner plugs it in when it starts. */
export interface PlannerKeys {
  /** The planner zone was entered: with no day selected, today (or the first day shown) is selected. */
  enter(): void;
  /** An arrow key or Enter in the planner; answers whether it did something. */
  key(key: ZoneKey): boolean;
}

/** What the keyboard reaches in the right panel: its items by id. */
export interface RightPanelKeys {
  /** Selects the item; null clears the selection. */
  select(id: string | null): void;
  /** Opens the item as a click would (in the background when asked); answers whether it did something. */
  activate(id: string, background?: boolean): boolean;
  /** Groups or ungroups the items picked together; false when none are. */
  group?(): boolean;
  ungroup?(): boolean;
}

/** The AI chat panel as Escape and the commands that open it see it. */
export interface AiChatPanelKeys {
  isOpen(): boolean;
  open(): void;
  close(): void;
}

export interface ZoneState {
  zone: KeyboardZone;
  /** The zone just entered shows a short pulse. */
  pulse: KeyboardZone | "editor" | null;
}

/** The sidebar's document rows, the right panel's items, and where the editor's text is. */
const SIDEBAR_ROWS = ".app-sidebar-panel [data-drag-path]";
const RIGHT_ITEMS = ".side-panel [data-right-item-id]";
const EDITOR_TEXT = ".ProseMirror, .raw-markdown-editor textarea, textarea.raw-markdown-editor";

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
  /** The search command (see the key dispatcher); absent, its key is left alone. */
  search?(): boolean;
  /** Save, open by dialog, new folder and add folder; absent ones leave their keys alone. */
  fileCommands?: Partial<Record<FileCommand, () => void>>;
  openSettings(tab?: "shortcuts"): void;
  /** Ties shortcut changes to the native menu and browser; absent outside the shell. */
  sendShortcutsToNative?: boolean;
  sidebar?: SidebarKeys;
  rightPanel?: RightPanelKeys;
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
  /** The keyboard zone outside the editor (not saved); the centre at first. */
  readonly zone: StateCell<ZoneState> = createStateCell<ZoneState>({ zone: "planner", pulse: null });
  #pulseTimer: ReturnType<typeof setTimeout> | null = null;
  #planner: PlannerKeys | null = null;
  #aiChat: AiChatPanelKeys | null = null;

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
    if (mode === "editor" && this.zone.get().zone === "planner") this.zone.update((z) => ({ ...z, zone: "left" }));
  }

  // ---- keyboard zones ---------------------------------------------------------

  /** Plugs in the planner's day keys; the returned function takes them out. */
  /** The AI chat panel, once built: Escape closes it before anything else. */
  plugAiChat(chat: AiChatPanelKeys): () => void {
    this.#aiChat = chat;
    return () => {
      if (this.#aiChat === chat) this.#aiChat = null;
    };
  }

  /** Opens the AI chat panel, when it is built. */
  openAiChat(): void {
    this.#aiChat?.open();
  }

  plugPlannerKeys(keys: PlannerKeys): () => void {
    this.#planner = keys;
    return () => {
      if (this.#planner === keys) this.#planner = null;
    };
  }

  #stops(): ZoneStop[] {
    const settings = this.frame.settings();
    return zoneStops({
      leftShown: settings.showLeftSidebar !== false,
      rightShown: settings.showRightPanel !== false,
      focusMode: settings.focusMode === true,
      editorMode: this.mode === "editor",
    });
  }

  /** The zone the keys act in: the editor while its text has the caret. */
  currentZone(target: Document = document): ZoneStop {
    if (target.activeElement?.closest(EDITOR_TEXT)) return "editor";
    const zone = this.zone.get().zone;
    return zone === "planner" && this.mode === "editor" ? "editor" : zone;
  }

  /** Tab and Shift+Tab: the editor takes the focus; another zone is selected, pulses and takes the focus out of the editor. */
  moveZone(step: -1 | 1, target: Document = document): void {
    const to = steppedZone(this.#stops(), this.currentZone(target), step);
    if (to === "editor") {
      // The centre holds the keys once the editor is left again.
      this.zone.update((z) => ({ ...z, zone: "planner" }));
      target.querySelector<HTMLElement>(EDITOR_TEXT)?.focus();
      this.#pulse("editor");
      return;
    }
    (target.activeElement as HTMLElement | null)?.blur?.();
    this.zone.update(() => ({ zone: to, pulse: to }));
    this.#pulse(to);
    if (to === "planner" && this.mode === "planner") this.#planner?.enter();
  }

  #pulse(zone: ZoneState["pulse"]): void {
    this.zone.update((z) => ({ ...z, pulse: zone }));
    if (this.#pulseTimer !== null) clearTimeout(this.#pulseTimer);
    this.#pulseTimer = setTimeout(() => {
      this.#pulseTimer = null;
      this.zone.update((z) => ({ ...z, pulse: null }));
    }, ZONE_PULSE_MS);
  }

  /** An arrow key or Enter outside fields, in the keyboard zone; answers whether it did something. */
  zoneKey(key: ZoneKey, target: Document = document): boolean {
    // A side that is hidden (or put away by focus mode) no longer holds the keys.
    const zone = (this.#stops() as string[]).includes(this.zone.get().zone) ? this.zone.get().zone : "planner";
    const sidebar = this.frame.sidebar;
    if (zone === "left" && sidebar && key !== "Enter") {
      if (key === "ArrowLeft" || key === "ArrowRight") {
        sidebar.stepTab(key === "ArrowLeft" ? -1 : 1);
        return true;
      }
      const rows = [...target.querySelectorAll(SIDEBAR_ROWS)];
      const path = steppedRow(sidebarRowPaths(rows), this.frame.documents.state.get().activeFile, key === "ArrowUp" ? -1 : 1);
      const row = path === null ? undefined : rows.find((candidate) => candidate.getAttribute("data-drag-path") === path);
      if (!path || !row) return false;
      sidebar.openRow(path, row);
      row.scrollIntoView?.({ block: "nearest" });
      return true;
    }
    if (zone === "right" && this.frame.rightPanel && (key === "ArrowUp" || key === "ArrowDown" || key === "Enter")) {
      if (this.#rightItemKey(key, this.frame.rightPanel, target)) return true;
    }
    if (zone === "right" && (key === "ArrowLeft" || key === "ArrowRight")) {
      const settings = this.frame.settings();
      const saved = Array.isArray(settings.rightTabOrder) ? (settings.rightTabOrder as string[]) : ["notes", "tasks", "resources"];
      // Only the tabs the panel shows: those the selected Projects use.
      const tools = rightPanelTools(settings);
      const order = tools ? saved.filter((tab) => (tools as readonly string[]).includes(tab)) : saved;
      const tab = steppedRightTab(order, settings.rightPanelTab, key === "ArrowLeft" ? -1 : 1);
      if (tab === null) return false;
      this.frame.updateSettings({ rightPanelTab: tab });
      // The selected item belongs to the tab left behind.
      this.frame.rightPanel?.select(null);
      return true;
    }
    if (zone === "planner" && this.mode === "planner" && this.#planner?.key(key)) return true;
    if (key !== "Enter" || this.frame.documents.state.get().activeFile === null) return false;
    if (this.mode === "planner") {
      this.switchMode("editor");
      return true;
    }
    if (this.mode !== "editor") return false;
    const editor = target.querySelector<HTMLElement>(EDITOR_TEXT);
    if (!editor) return false;
    placeCaretAtEnd(editor);
    return true;
  }

  #selectedRightItem(target: Document): string | null {
    return target.querySelector<HTMLElement>(`${RIGHT_ITEMS}[aria-current="true"]`)?.dataset.rightItemId ?? null;
  }

  /** Up and Down step through the items of the selected one's kind (the current tab's with none selected); Enter opens the selected one. */
  #rightItemKey(key: "ArrowUp" | "ArrowDown" | "Enter", panel: RightPanelKeys, target: Document): boolean {
    const items = [...target.querySelectorAll<HTMLElement>(RIGHT_ITEMS)];
    const selected = items.find((item) => item.getAttribute("aria-current") === "true") ?? null;
    const selectedId = selected?.dataset.rightItemId ?? null;
    if (key === "Enter") return selectedId !== null && panel.activate(selectedId);
    const tab = String(this.frame.settings().rightPanelTab ?? "");
    const kinds = items.map((item) => item.dataset.rightItemKind);
    const kind = selected?.dataset.rightItemKind ?? (kinds.includes(tab) ? tab : kinds[0]);
    const ids = items.filter((item) => item.dataset.rightItemKind === kind).map((item) => item.dataset.rightItemId!);
    const id = steppedRightItem(ids, selectedId, key === "ArrowUp" ? -1 : 1);
    if (id === null) return false;
    panel.select(id);
    items.find((item) => item.dataset.rightItemId === id)?.scrollIntoView?.({ block: "nearest" });
    return true;
  }

  /** The selected item's alternate opening, and Escape clearing it and going to the planner (not in the chat mode). */
  #rightItemKeys(panel: RightPanelKeys, target: Document) {
    return {
      selected: () => this.mode !== "chat" && this.#selectedRightItem(target) !== null,
      activateAlternate: () => {
        const id = this.#selectedRightItem(target);
        return id !== null && panel.activate(id, true);
      },
      clearToPlanner: () => {
        panel.select(null);
        this.switchMode("planner");
      },
      group: () => this.mode !== "chat" && (panel.group?.() ?? false),
      ungroup: () => this.mode !== "chat" && (panel.ungroup?.() ?? false),
    };
  }

  /** The Escape action: the next mode of the cycle, or between the default view and the last other one. */
  escape(target: Document = document): void {
    if (escapeHeld(target)) return;
    if (this.#aiChat?.isOpen()) {
      this.#aiChat.close();
      return;
    }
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
    const result = await documents.requestDocumentActivation({ path: step.path, source: "tree", disposition: "replace-open-set" });
    if (result.status === "activated") this.frame.sidebar?.follow?.(step.path);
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
      ...(this.frame.fileCommands ? { fileCommands: this.frame.fileCommands } : {}),
      ...(this.frame.search ? { search: this.frame.search } : {}),
      openSettings: (tab) => this.frame.openSettings(tab),
      newestEntry: (direction) => this.frame.history.getState()[direction].at(-1),
      changePending: () => this.frame.history.changePending(),
      runHistory: (direction) => void (direction === "undo" ? this.frame.history.undoLatestEntry() : this.frame.history.redoLatestEntry()),
      runEditorHistory: (direction) => editorHistory(target, direction),
      editorShowsDocument: () => this.mode === "editor" && this.frame.documents.state.get().activeFile !== null,
      leaveEditor: () => (target.activeElement as HTMLElement | null)?.blur(),
      dismissErrorToast: () => this.frame.notices.dismissErrorToast(),
      escapeAction: () => this.escape(target),
      chatOpen: () => this.#aiChat?.isOpen() === true,
      ...(this.frame.sidebar ? { projectTab: (position: number) => this.frame.sidebar!.toggleProjectAt(position) } : {}),
      moveZone: (step) => this.moveZone(step, target),
      zoneKey: (key) => this.zoneKey(key, target),
      ...(this.frame.rightPanel ? { rightItem: this.#rightItemKeys(this.frame.rightPanel, target) } : {}),
    });
    target.addEventListener("keydown", listener);
    const stops = [() => target.removeEventListener("keydown", listener)];
    if (this.frame.sendShortcutsToNative) {
      void this.bindings.sendToNative();
      stops.push(this.bindings.subscribe(() => void this.bindings.sendToNative()));
    }
    return () => stops.forEach((stop) => stop());
  }

  /** A keyboard zone on a side that was put away moves to the centre. */
  leaveSides(): void {
    if (this.zone.get().zone !== "planner") this.zone.update((z) => ({ ...z, zone: "planner" }));
  }

  /** Hiding a side also takes the keyboard zone that was on it (zones follow the settings). */
  toggleSidebar(side: "left" | "right"): void {
    const key = side === "left" ? "showLeftSidebar" : "showRightPanel";
    const hiding = this.frame.settings()[key] !== false;
    this.frame.updateSettings({ [key]: !hiding });
    if (hiding && this.zone.get().zone === side) this.zone.update((z) => ({ ...z, zone: "planner" }));
  }
}

/**
 * The editor's own undo or redo, reached by a key press given to the editor
 * itself, else the text's native one; answers whether either acted (a native
 * command that is not enabled has nothing to undo).
 */
function editorHistory(target: Document, direction: EditDirection): boolean {
  const editor = target.querySelector<HTMLElement>(".ProseMirror, .raw-markdown-editor textarea, textarea.raw-markdown-editor");
  if (!editor) return false;
  editor.focus();
  const press = new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, shiftKey: direction === "redo", bubbles: true, cancelable: true });
  return !editor.dispatchEvent(press) || target.execCommand(direction);
}

/** Focuses the editor's text with the caret after its last character. */
function placeCaretAtEnd(editor: HTMLElement): void {
  editor.focus();
  if (editor instanceof HTMLTextAreaElement) {
    editor.setSelectionRange(editor.value.length, editor.value.length);
    return;
  }
  const selection = editor.ownerDocument.getSelection();
  if (!selection) return;
  const range = editor.ownerDocument.createRange();
  range.selectNodeContents(editor);
  range.collapse(false);
  selection.removeAllRanges();
  selection.addRange(range);
}
