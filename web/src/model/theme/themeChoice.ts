// The theme hooks: following the system's preference, and applying and remembering the settings' choice.
import { useEffect, useState } from "react";
import { applyThemeToDocument, DARK_QUERY, resolveTheme, storeTheme, systemPrefersDark, type ResolvedTheme, type ThemeId, type ThemeMode } from "./storedTheme";

/** Follows the system's light or dark preference as it changes. */
export function useSystemPrefersDark(): boolean {
  const [dark, setDark] = useState(systemPrefersDark);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_QUERY);
    const onChange = () => setDark(query.matches);
    onChange();
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
  return dark;
}

/** The resolved theme for the settings, applied to the document and remembered on every change. */
export function useAppTheme(mode: ThemeMode, themeId: ThemeId): ResolvedTheme {
  const resolved = resolveTheme(mode, useSystemPrefersDark());
  useEffect(() => {
    applyThemeToDocument(themeId, resolved);
    storeTheme(mode, themeId);
  }, [mode, themeId, resolved]);
  return resolved;
}

/** Marks the document while heading marks are on for the current scope. */
export function useHeadingMarks(on: boolean): void {
  useEffect(() => {
    document.documentElement.classList.toggle("show-heading-marks", on);
    return () => document.documentElement.classList.remove("show-heading-marks");
  }, [on]);
}
