// The commands Quick Search offers besides documents, in the order they are listed.

export interface QuickCommand {
  id: string;
  title: string;
  keywords: string;
  symbol: string;
}

export const QUICK_COMMANDS: readonly QuickCommand[] = [
  { id: "editor", title: "Editor", keywords: "write document", symbol: "square.and.pencil" },
  { id: "planner", title: "Planner", keywords: "calendar week plan", symbol: "calendar" },
  { id: "board", title: "Board", keywords: "kanban columns", symbol: "rectangle.split.3x1" },
  { id: "browser", title: "Browser", keywords: "web page", symbol: "globe" },
  { id: "creator", title: "Canvas", keywords: "creator creation design view canvas image", symbol: "paintbrush" },
  { id: "today", title: "Today", keywords: "day", symbol: "sun.max" },
  { id: "ai", title: "AI chat", keywords: "assistant claude", symbol: "sparkles" },
  { id: "file-manager", title: "File Manager", keywords: "files browse", symbol: "folder" },
  { id: "settings", title: "Settings", keywords: "preferences options", symbol: "gearshape" },
  { id: "shortcuts", title: "Keyboard shortcuts", keywords: "keys bindings hotkeys", symbol: "keyboard" },
];

export type QuickCommandId = "editor" | "planner" | "board" | "browser" | "creator" | "today" | "ai" | "file-manager" | "settings" | "shortcuts";
