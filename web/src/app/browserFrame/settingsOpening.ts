// Opening the browser's own settings: from Settings (which closes, and the
// Browser shows if it is hidden) or from the control strip, each time for the
// page the browser shows then. Closing before the address arrives wins.

/** The popover's state as the frame keeps it. */
export interface BrowserSettingsView {
  open: boolean;
  /** The page shown when it opened; empty for none. */
  pageUrl: string;
}
export const CLOSED_BROWSER_SETTINGS: BrowserSettingsView = { open: false, pageUrl: "" };

export interface BrowserSettingsOpeningDeps {
  browserShown(): boolean;
  showBrowser(): void;
  closeSettings(): void;
  /** The address the browser shows. */
  pageUrl(): Promise<string>;
  set(view: BrowserSettingsView): void;
  log?(message: string, error: unknown): void;
}

export function createBrowserSettingsOpening(deps: BrowserSettingsOpeningDeps): { open(): void; close(): void } {
  const log = deps.log ?? console.error;
  let asked = 0;
  return {
    open() {
      deps.closeSettings();
      if (!deps.browserShown()) deps.showBrowser();
      const ask = ++asked;
      deps.pageUrl().then(
        (pageUrl) => ask === asked && deps.set({ open: true, pageUrl }),
        (error: unknown) => {
          log("Browser settings:", error);
          if (ask === asked) deps.set({ open: true, pageUrl: "" });
        },
      );
    },
    close() {
      asked++;
      deps.set(CLOSED_BROWSER_SETTINGS);
    },
  };
}
