// Which theme the page shows, and writing it where the stylesheet and the next start read it.
// Without React: the main page's entry applies the remembered theme before
// the frame's modules (React among them) have loaded.
import type { AppStateChoices } from "../appState/schema";

export type ThemeMode = AppStateChoices["themeMode"];
export type ThemeId = AppStateChoices["themeId"];

export type ResolvedTheme = "dark" | "light";

// Read before the first paint, so a light-theme user never sees a dark flash.
export const THEME_MODE_STORAGE_KEY = "velmar-theme";
export const THEME_ID_STORAGE_KEY = "velmar-app-theme";

const THEME_MODES: readonly ThemeMode[] = ["dark", "light", "system"];
const THEME_IDS: readonly ThemeId[] = ["classic", "editorial", "minimal"];
export const DARK_QUERY = "(prefers-color-scheme: dark)";

export function resolveTheme(mode: ThemeMode, systemPrefersDark: boolean): ResolvedTheme {
  if (mode === "system") return systemPrefersDark ? "dark" : "light";
  return mode;
}

export function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

/** Sets the theme attributes and colour scheme on the document element. */
export function applyThemeToDocument(themeId: ThemeId, theme: ResolvedTheme, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-app-theme", themeId);
  root.setAttribute("data-theme", theme);
  root.style.colorScheme = theme;
}

// Only a faster first paint depends on these keys; a storage that refuses costs nothing else.
export function storeTheme(mode: ThemeMode, themeId: ThemeId): void {
  try {
    localStorage.setItem(THEME_MODE_STORAGE_KEY, mode);
    localStorage.setItem(THEME_ID_STORAGE_KEY, themeId);
  } catch (error) {
    console.warn("Theme: could not remember the theme", error);
  }
}

export function readStoredTheme(): { mode: ThemeMode; themeId: ThemeId } {
  const read = (key: string) => {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  };
  const mode = read(THEME_MODE_STORAGE_KEY);
  const themeId = read(THEME_ID_STORAGE_KEY);
  return {
    mode: THEME_MODES.includes(mode as ThemeMode) ? (mode as ThemeMode) : "dark",
    themeId: THEME_IDS.includes(themeId as ThemeId) ? (themeId as ThemeId) : "classic",
  };
}

/** Applies the remembered theme before the interface renders. */
export function applyStoredTheme(): void {
  const { mode, themeId } = readStoredTheme();
  applyThemeToDocument(themeId, resolveTheme(mode, systemPrefersDark()));
}
