// The rules of the browser settings popover: where it sits over the page, the
// outside browsers it offers, the sites always opened outside, the website
// colour mode and the cache button's label.
import type { OutsideBrowser } from "../../platform/native/browserClient";
import { installedAppChoices } from "../installedApps";

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Where the popover goes, in window pixels; exactly one of `top` and `bottom`, one of `left` and `right`. */
export interface PopoverPlacement {
  left?: number;
  right?: number;
  top?: number;
  bottom?: number;
  width: number;
  maxHeight: number;
}

const MAX_WIDTH = 560;
// The control strip's margin, its height and a gap, at the top or at the foot of the page.
const STRIP_CLEARANCE_TOP = 12 + 44 + 8;
const STRIP_CLEARANCE_BOTTOM = 16 + 44 + 8;

/** The popover's place over the browser view (`view`, null when none is visible) in a window of `window` size. */
export function browserSettingsPlacement(view: Rect | null, window: { width: number; height: number }, controlsAtTop: boolean): PopoverPlacement {
  if (!view || view.width < 1 || view.height < 1) {
    const width = Math.max(0, Math.min(MAX_WIDTH, window.width - 32));
    const maxHeight = Math.max(0, window.height - 100);
    return controlsAtTop ? { right: 16, top: 72, width, maxHeight } : { right: 16, bottom: 72, width, maxHeight };
  }
  const width = Math.max(0, Math.min(MAX_WIDTH, view.width - 32));
  const left = view.left + (view.width - width) / 2;
  const maxHeight = Math.max(240, view.height - 84);
  return controlsAtTop
    ? { left, top: view.top + STRIP_CLEARANCE_TOP, width, maxHeight }
    : { left, bottom: window.height - (view.top + view.height - STRIP_CLEARANCE_BOTTOM), width, maxHeight };
}

/** "Automatic", the installed browsers (null until known), and a saved one that is no longer installed. */
export function outsideBrowserChoices(installed: readonly OutsideBrowser[] | null, saved: string): { value: string; label: string }[] {
  return installedAppChoices("Automatic", installed, saved);
}

/** The sites list with `site` added (at the end) or removed. */
export function withExternalSite(sites: readonly string[], site: string, on: boolean): string[] {
  const others = sites.filter((other) => other !== site);
  return on ? [...others, site] : others;
}

export type BrowserColorMode = "app" | "dark" | "light" | "system";

/** Switching the websites' own mode on starts from the interface's colour mode; off follows the interface again. */
export function separateColorMode(on: boolean, themeMode: unknown): BrowserColorMode {
  if (!on) return "app";
  return themeMode === "light" || themeMode === "system" ? themeMode : "dark";
}

/** "Clear cache", with the size once the core has measured it. */
export function clearCacheLabel(size: string | null): string {
  return size ? `Clear cache (${size})` : "Clear cache";
}
