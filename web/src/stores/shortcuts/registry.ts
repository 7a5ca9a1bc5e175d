// Every configurable shortcut of the interface, in registry order.
import { displayCombination, modifierLabel } from "./combination";

export type ShortcutContext = "app" | "menu" | "browser" | "page" | "global";
export type ShortcutSection = "File" | "Navigation" | "Right panel" | "View" | "Browser" | "App";

export interface ShortcutAction {
  id: string;
  label: string;
  section: ShortcutSection;
  defaults: string[];
  context: ShortcutContext;
  description?: string;
  menuId?: string;
}

const action = (id: string, label: string, section: ShortcutSection, defaults: string[], context: ShortcutContext, extra: Partial<ShortcutAction> = {}): ShortcutAction => ({
  id,
  label,
  section,
  defaults,
  context,
  ...extra,
});

const PROJECT_TAB_DESCRIPTION = "In Project manager order: focuses its sidebar tab, or closes it when already in focus";

// Back and forward use Alt+Left / Alt+Right: Ctrl+Left / Ctrl+Right move by words in text on Linux.
export const SHORTCUT_ACTIONS: readonly ShortcutAction[] = [
  action("file.open", "Open file", "File", ["Cmd+O"], "app"),
  action("folder.open", "Open folder", "File", ["Shift+Cmd+O"], "app"),
  action("file.new", "New file", "File", ["Cmd+N"], "app"),
  action("folder.new", "New folder", "File", ["Shift+Cmd+N"], "app"),
  action("file.save", "Save", "File", ["Cmd+S"], "app"),
  action("file.toggleLast", "Switch to the previous file", "Navigation", [], "app"),
  action("file.back", "Back to the previous file", "Navigation", ["Alt+Left"], "app", { description: "Through the files opened this session, like a browser's Back" }),
  action("file.forward", "Forward to the next file", "Navigation", ["Alt+Right"], "app"),
  action("zone.previous", "Focus the previous zone", "Navigation", ["Shift+Tab"], "app", {
    description: "Left sidebar, center (Editor, Planner or Board) and right sidebar. In the Editor, Tab still indents list items",
  }),
  action("zone.next", "Focus the next zone", "Navigation", ["Tab"], "app"),
  action("sidebar.left", "Toggle left sidebar", "Navigation", ["Cmd+["], "browser"),
  action("sidebar.right", "Toggle right sidebar", "Navigation", ["Cmd+]"], "browser"),
  action("search", "Search File Manager or Folders", "Navigation", ["Cmd+F"], "app"),
  action("rightPanel.activateAlternate", "Open the selected item in the background", "Right panel", ["Cmd+Enter"], "app"),
  action("panel.group", "Group selected items", "Right panel", ["Cmd+G"], "app"),
  action("panel.ungroup", "Ungroup selected items", "Right panel", ["Shift+Cmd+G"], "app"),
  ...Array.from({ length: 9 }, (_, i) =>
    action(`sidebar.tab${i + 1}`, `Toggle project ${i + 1}`, "Navigation", [`Cmd+${i + 1}`], "app", { description: PROJECT_TAB_DESCRIPTION }),
  ),
  action("view.editor", "Show Editor", "View", [], "menu", { menuId: "view-editor" }),
  action("view.planner", "Show Planner", "View", [], "menu", { menuId: "view-planner" }),
  action("view.board", "Show Board", "View", [], "menu", { menuId: "view-board" }),
  action("browser.show", "Show Browser", "Browser", ["Cmd+T"], "browser"),
  action("browser.focusAddress", "Focus the address bar", "Browser", ["Cmd+L"], "browser", { description: "Opens the Browser first when it is hidden" }),
  action("browser.reload", "Reload page", "Browser", ["Cmd+R"], "browser"),
  action("browser.close", "Close Browser", "Browser", ["Cmd+W"], "browser"),
  action("browser.back", "Back", "Browser", ["Alt+Left"], "page", { description: "While the page has focus, outside text fields. Swiping also works" }),
  action("browser.forward", "Forward", "Browser", ["Alt+Right"], "page", { description: "While the page has focus, outside text fields" }),
  action("quickSearch", "Search anywhere", "App", ["Shift+Cmd+Space"], "global", { description: "Opens Quick Search from any app" }),
  action("settings.open", "Settings", "App", ["Cmd+,"], "menu", { menuId: "settings" }),
  action("shortcuts.open", "Keyboard shortcuts", "App", ["Cmd+/"], "menu", { menuId: "shortcuts" }),
];

/** The native menu's Quit, which no one re-binds: it always goes through hold-to-quit. */
export const QUIT_COMBINATION = "Cmd+Q";
/** Bindings that cannot be changed. */
export const FIXED_MENU_BINDINGS: Readonly<Record<string, string>> = { "app-undo": "Cmd+Z", "app-redo": "Shift+Cmd+Z" };
export const FIXED_BROWSER_BINDINGS: readonly { action: string; combo: string }[] = [
  { action: "browser.findNext", combo: "Cmd+G" },
  { action: "browser.findPrevious", combo: "Shift+Cmd+G" },
];

// The reference list's keys are shown through the same table as the bindings,
// so a fixed key reads exactly as the editable ones do.
const shown = (...combos: string[]) => combos.map(displayCombination);

/** The reference list shown beside the shortcut editor. */
export const REFERENCE_SHORTCUTS: readonly { keys: string; label: string; section: "App" | "Lists" | "Editor" }[] = [
  { keys: shown("Cmd+Z", "Shift+Cmd+Z").join(" / "), label: "Undo / Redo", section: "App" },
  { keys: shown("Cmd+C", "Cmd+X", "Cmd+V", "Cmd+A").join(" "), label: "Copy, cut, paste, select all", section: "App" },
  { keys: shown("Escape").join(""), label: "Leave the editor, then cycle views", section: "App" },
  { keys: shown("Left", "Right", "Up", "Down").join(" "), label: "Move within the focused zone", section: "Lists" },
  { keys: shown("Enter").join(""), label: "Open the selected item, or focus the editor", section: "Lists" },
  { keys: `${modifierLabel("Cmd")}-click / ${modifierLabel("Shift")}-click`, label: "Select several tasks, notes or resources", section: "Lists" },
  { keys: shown("Alt+Up", "Alt+Down").join(" / "), label: "Reorder sidebar sections (in Settings)", section: "Lists" },
  { keys: `${shown("Alt+Cmd+1").join("")}–6`, label: "Heading level 1–6", section: "Editor" },
  { keys: shown("Alt+Cmd+0").join(""), label: "Paragraph", section: "Editor" },
  { keys: shown("Cmd+B", "Cmd+I").join(" / "), label: "Bold / italic", section: "Editor" },
  { keys: shown("Enter", "Shift+Enter").join(" / "), label: "AI chat: send / new line", section: "Editor" },
];

export function shortcutAction(id: string): ShortcutAction | undefined {
  return SHORTCUT_ACTIONS.find((candidate) => candidate.id === id);
}

/** Two contexts can clash when either reaches beyond the page's own handling, or they are the same. */
export function contextsOverlap(a: ShortcutContext, b: ShortcutContext): boolean {
  const wide = (context: ShortcutContext) => context === "menu" || context === "browser" || context === "global";
  return wide(a) || wide(b) || a === b;
}

/**
 * Choices for the system-wide Quick Search shortcut. The right-hand Command
 * and fn keys have no counterpart here, so their two presets are not offered.
 */
export const QUICK_SEARCH_PRESETS: readonly { combo: string; note?: string }[] = [
  { combo: "Shift+Cmd+Space", note: "Default" },
  { combo: "Alt+Space" },
];
