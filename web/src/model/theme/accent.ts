// The accent colour variables derived from the chosen colour.
const HEX = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;
const DEFAULT_ACCENT = "#007acc";

const hex = (channel: number) => Math.max(0, Math.min(255, Math.round(channel))).toString(16).padStart(2, "0");

/** The accent variables for `#rrggbb`; any other text falls back to the default accent. */
export function accentVariables(accentColor: string): Record<string, string> {
  const color = HEX.test(accentColor) ? accentColor : DEFAULT_ACCENT;
  const match = HEX.exec(color)!;
  const [r, g, b] = match.slice(1, 4).map((part) => Number.parseInt(part, 16)) as [number, number, number];
  const rgba = (alpha: number) => `rgba(${r}, ${g}, ${b}, ${alpha})`;
  const scaled = (factor: number) => `#${hex(r * factor)}${hex(g * factor)}${hex(b * factor)}`;
  return {
    "--accent": color,
    "--accent-mid": rgba(0.5),
    "--accent-dim": rgba(0.25),
    "--accent-xs": rgba(0.06),
    "--accent-btn": scaled(0.7),
    "--accent-btn-hover": scaled(0.8),
  };
}
