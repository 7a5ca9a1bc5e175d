// The browser's own commands as the frame runs them, whether they come from
// the page view's keymap or from the window's keys.
import type { AppMode } from "../window";

export type BrowserCommand = "browser.find" | "browser.findNext" | "browser.findPrevious" | "browser.focusAddress" | "browser.show" | "browser.close" | "browser.reload";

export interface BrowserCommandDeps {
  mode(): AppMode;
  split(): boolean;
  previousMode(): AppMode | null;
  switchMode(mode: AppMode): void;
  closeSplit(): void;
  findCommand(command: "open" | "next" | "previous"): Promise<unknown>;
  focusAddress(): Promise<unknown>;
  reload(): Promise<unknown>;
  log?(message: string, error: unknown): void;
}

const FIND: Partial<Record<BrowserCommand, "open" | "next" | "previous">> = {
  "browser.find": "open",
  "browser.findNext": "next",
  "browser.findPrevious": "previous",
};

export function runBrowserCommand(command: BrowserCommand, deps: BrowserCommandDeps): void {
  const log = deps.log ?? console.error;
  const mode = deps.mode();
  const splitShown = mode === "editor" && deps.split();
  const visible = mode === "browser" || splitShown;
  const find = FIND[command];
  if (find) return void deps.findCommand(find).catch((error: unknown) => log("Browser find:", error));
  switch (command) {
    case "browser.show":
      return deps.switchMode("browser");
    case "browser.focusAddress":
      if (!visible) return deps.switchMode("browser");
      return void deps.focusAddress().catch((error: unknown) => log("Browser address:", error));
    case "browser.reload":
      if (visible) deps.reload().catch((error: unknown) => log("Browser reload:", error));
      return;
    case "browser.close": {
      if (splitShown) return deps.closeSplit();
      if (mode !== "browser") return;
      const previous = deps.previousMode();
      return deps.switchMode(previous === null || previous === "browser" ? "planner" : previous);
    }
  }
}
