// The colour a new item gets: the first unused slot, else the one after the last colour used.
import { PALETTE_SLOT_NAMES, type PaletteSlotName } from "../theme/palettes";
import type { PanelItem } from "../resources/itemTypes";

export function nextItemColor(items: readonly PanelItem[], palette: readonly PaletteSlotName[] = PALETTE_SLOT_NAMES): PaletteSlotName {
  const used = new Set(items.map((item) => item.color));
  const unused = palette.find((color) => !used.has(color));
  if (unused) return unused;
  const last = [...items].reverse().find((item) => item.color && item.color !== "neutral")?.color;
  const at = palette.indexOf(last as PaletteSlotName);
  return at < 0 ? palette[0]! : palette[(at + 1) % palette.length]!;
}

/** With task multicolour on, a new task section takes the palette slot at its position. */
export const sectionColorAt = (position: number): PaletteSlotName => PALETTE_SLOT_NAMES[position % PALETTE_SLOT_NAMES.length]!;
