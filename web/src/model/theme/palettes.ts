// Item colour names and the palettes that give the seven coloured slots their hues.

import { ITEM_COLORS, type ItemColor } from "../documents/types";

export const ITEM_COLOR_NAMES = ITEM_COLORS;
export type ItemColorName = ItemColor;
export type PaletteSlotName = Exclude<ItemColorName, "neutral">;
export const PALETTE_SLOT_NAMES = ITEM_COLOR_NAMES.slice(1) as PaletteSlotName[];

export interface PaletteSlot {
  slot: PaletteSlotName;
  label: string;
  hue: number;
}
export interface Palette {
  id: PaletteId;
  label: string;
  slots: PaletteSlot[];
}

const table = {
  spectrum: ["Spectrum", [["Red", 25], ["Orange", 65], ["Yellow", 100], ["Green", 145], ["Teal", 190], ["Blue", 255], ["Purple", 310]]],
  cool: ["Cool", [["Mint", 165], ["Aqua", 185], ["Cyan", 205], ["Sky", 225], ["Blue", 250], ["Indigo", 275], ["Violet", 305]]],
  warm: ["Warm", [["Red", 20], ["Coral", 38], ["Orange", 58], ["Amber", 78], ["Gold", 98], ["Pink", 345], ["Magenta", 325]]],
  ocean: ["Ocean", [["Lagoon", 175], ["Aqua", 190], ["Cyan", 205], ["Sky", 220], ["Azure", 240], ["Cobalt", 260], ["Deep blue", 280]]],
  forest: ["Forest", [["Bark", 45], ["Moss", 85], ["Olive", 105], ["Fern", 125], ["Leaf", 145], ["Pine", 165], ["Forest teal", 185]]],
  sunset: ["Sunset", [["Rose", 350], ["Scarlet", 15], ["Coral", 35], ["Orange", 55], ["Gold", 80], ["Violet", 305], ["Magenta", 330]]],
  berry: ["Berry", [["Cherry", 15], ["Cranberry", 350], ["Raspberry", 335], ["Mulberry", 320], ["Grape", 300], ["Blueberry", 275], ["Plum", 345]]],
  lavender: ["Lavender", [["Periwinkle", 250], ["Iris", 265], ["Violet", 280], ["Lavender", 295], ["Orchid", 310], ["Lilac", 325], ["Mauve", 340]]],
  citrus: ["Citrus", [["Grapefruit", 25], ["Tangerine", 45], ["Orange", 65], ["Lemon", 85], ["Lime", 105], ["Chartreuse", 125], ["Leaf", 145]]],
  candy: ["Candy", [["Bubblegum", 345], ["Peach", 35], ["Lemon", 90], ["Mint", 155], ["Aqua", 195], ["Blueberry", 255], ["Grape", 300]]],
} as const satisfies Record<string, readonly [string, readonly (readonly [string, number])[]]>;

export type PaletteId = keyof typeof table;

export const PALETTES: Palette[] = (Object.keys(table) as PaletteId[]).map((id) => ({
  id,
  label: table[id][0],
  slots: table[id][1].map(([label, hue], index) => ({ slot: PALETTE_SLOT_NAMES[index]!, label, hue })),
}));

export const DEFAULT_PALETTE: PaletteId = "spectrum";
export const DEFAULT_VIBRANCY = 55;
export const FOLDER_COLORS = ["#E06C75", "#D19A66", "#E5C07B", "#98C379", "#56B6C2", "#61AFEF", "#C678DD", "#BE5046"] as const;

/** The seven slots of a palette; an unknown id reads as the default palette. */
export function paletteColors(palette: string): PaletteSlot[] {
  return PALETTES.find((candidate) => candidate.id === palette)?.slots ?? PALETTES[0]!.slots;
}
