export {
  DEFAULT_PALETTE,
  DEFAULT_VIBRANCY,
  FOLDER_COLORS,
  ITEM_COLOR_NAMES,
  PALETTE_SLOT_NAMES,
  paletteColors,
  PALETTES,
  type ItemColorName,
  type Palette,
  type PaletteId,
  type PaletteSlot,
  type PaletteSlotName,
} from "./palettes";
export { applyColorVariables, colorVariables, paletteDotColor, type ColorOwner, type ThemeName } from "./colorVariables";
export { accentVariables } from "./accent";
export {
  applyStoredTheme,
  applyThemeToDocument,
  readStoredTheme,
  resolveTheme,
  storeTheme,
  THEME_ID_STORAGE_KEY,
  THEME_MODE_STORAGE_KEY,
  type ResolvedTheme,
  type ThemeId,
  type ThemeMode,
} from "./storedTheme";
export { useAppTheme, useHeadingMarks, useSystemPrefersDark } from "./themeChoice";
