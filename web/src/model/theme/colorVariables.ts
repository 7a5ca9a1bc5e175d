// Item colour variables: oklch colours of a palette at a vibrancy, per theme.
import { paletteColors } from "./palettes";

export type ThemeName = "dark" | "light";
export type ColorOwner = "note" | "task";

export function colorVariables(palette: string, vibrancy: number, theme: ThemeName, owner: ColorOwner = "note"): Record<string, string> {
  const v = Math.min(100, Math.max(0, Number.isFinite(vibrancy) ? vibrancy : 0)) / 100;
  const dark = theme === "dark";
  const lightness = dark ? 34 + 5.5 * v : 95 - 6 * v;
  const hoverLightness = dark ? lightness + 2.5 : lightness - 2.5;
  const chroma = (dark ? 0.025 + 0.095 * v : 0.018 + 0.072 * v).toFixed(3);
  const variables: Record<string, string> = {};
  for (const { slot, hue } of paletteColors(palette)) {
    variables[`--${owner}-color-${slot}`] = `oklch(${lightness.toFixed(2)}% ${chroma} ${hue})`;
    variables[`--${owner}-color-${slot}-hover`] = `oklch(${hoverLightness.toFixed(2)}% ${chroma} ${hue})`;
  }
  return variables;
}

/** Sets the variables on an element (the document root by default). */
export function applyColorVariables(variables: Record<string, string>, target: HTMLElement = document.documentElement): void {
  for (const [name, value] of Object.entries(variables)) target.style.setProperty(name, value);
}

/** The dot colour of a palette's slot in the picker. */
export const paletteDotColor = (hue: number) => `oklch(62% 0.13 ${hue})`;
