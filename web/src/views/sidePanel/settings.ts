// The saved settings the side panel reads, with the defaults of a fresh state.
import { ITEM_COLORS, type ItemColor } from "../../model/documents";
import { DEFAULT_TIMESTAMP_MODES, isPanelArea, PANEL_AREAS, type PanelTab, type PinRef, type TimestampMode } from "../../model/sidebar";

export interface SidePanelSettings {
  rightPanelTab: string;
  rightTabOrder: PanelTab[];
  rightPanelTabbed: boolean;
  rightPanelCondensed: boolean;
  rightPanelOneColumn: "off" | "all" | "selected";
  oneColumnFiles: string[];
  unsectionedAtBottom: boolean;
  hideCompleted: boolean;
  taskViewMode: "compact" | "full";
  taskOrder: "oldest" | "newest";
  hideLinkedNotes: boolean;
  resourceClickAction: "open" | "select";
  resourceDropDefault: "ask" | "connect" | "copy" | "move";
  hideCanvasImages: boolean;
  resourceOrderByType: boolean;
  noteMulticolorEnabled: boolean;
  /** The colour of a new note without multicolour: the colour last chosen for a note. */
  noteDefaultColor: ItemColor;
  notePalette: string;
  noteColorIntensity: number;
  taskMulticolorEnabled: boolean;
  taskPalette: string;
  taskColorIntensity: number;
  /** What the panel lists: the open file, or its whole Folder or Project. */
  rightPanelView: "file" | "folder" | "project";
  pinnedNotes: PinRef[];
  pinnedTasks: PinRef[];
  pinnedResources: PinRef[];
  pinnedTasksAtBottom: boolean;
  noteTimestamps: TimestampMode;
  taskTimestamps: TimestampMode;
  resourceTimestamps: TimestampMode;
}

export const SIDE_PANEL_DEFAULTS: SidePanelSettings = {
  rightPanelTab: "notes",
  rightTabOrder: [...PANEL_AREAS, "socials"],
  rightPanelTabbed: false,
  rightPanelCondensed: false,
  rightPanelOneColumn: "off",
  oneColumnFiles: [],
  unsectionedAtBottom: false,
  hideCompleted: false,
  taskViewMode: "compact",
  taskOrder: "oldest",
  hideLinkedNotes: false,
  resourceClickAction: "open",
  resourceDropDefault: "ask",
  hideCanvasImages: true,
  resourceOrderByType: false,
  noteMulticolorEnabled: false,
  noteDefaultColor: "neutral",
  notePalette: "spectrum",
  noteColorIntensity: 55,
  taskMulticolorEnabled: false,
  taskPalette: "spectrum",
  taskColorIntensity: 55,
  rightPanelView: "file",
  pinnedNotes: [],
  pinnedTasks: [],
  pinnedResources: [],
  pinnedTasksAtBottom: false,
  noteTimestamps: DEFAULT_TIMESTAMP_MODES.notes,
  taskTimestamps: DEFAULT_TIMESTAMP_MODES.tasks,
  resourceTimestamps: DEFAULT_TIMESTAMP_MODES.resources,
};

const TIMESTAMP_CHOICES = ["off", "always", "hover"] as const;
export const TIMESTAMP_KEYS = { notes: "noteTimestamps", tasks: "taskTimestamps", resources: "resourceTimestamps" } as const;

const CHOICES: Partial<Record<keyof SidePanelSettings, readonly string[]>> = {
  rightPanelOneColumn: ["off", "all", "selected"],
  rightPanelView: ["file", "folder", "project"],
  taskViewMode: ["compact", "full"],
  taskOrder: ["oldest", "newest"],
  noteDefaultColor: ITEM_COLORS,
  resourceClickAction: ["open", "select"],
  resourceDropDefault: ["ask", "connect", "copy", "move"],
  noteTimestamps: TIMESTAMP_CHOICES,
  taskTimestamps: TIMESTAMP_CHOICES,
  resourceTimestamps: TIMESTAMP_CHOICES,
};

export { PIN_KEYS } from "../../model/sidebar";
const isPin = (pin: unknown): pin is PinRef =>
  typeof pin === "object" && pin !== null && typeof (pin as PinRef).id === "string" && typeof (pin as PinRef).filePath === "string";
const isTab = (tab: unknown): tab is PanelTab => typeof tab === "string" && (isPanelArea(tab) || tab === "socials");

/** Reads the panel's settings out of the frame's saved record; a value of the wrong shape takes its default. */
export function sidePanelSettingsFrom(data: Record<string, unknown>): SidePanelSettings {
  const out = { ...SIDE_PANEL_DEFAULTS } as Record<string, unknown>;
  for (const [key, fallback] of Object.entries(SIDE_PANEL_DEFAULTS)) {
    const value = data[key];
    const choices = CHOICES[key as keyof SidePanelSettings];
    if (choices) out[key] = choices.includes(value as string) ? value : fallback;
    else if (Array.isArray(fallback)) out[key] = Array.isArray(value) ? value : fallback;
    else if (typeof value === typeof fallback) out[key] = value;
  }
  out.rightTabOrder = (out.rightTabOrder as unknown[]).filter(isTab);
  out.oneColumnFiles = (out.oneColumnFiles as unknown[]).filter((path) => typeof path === "string");
  for (const key of ["pinnedNotes", "pinnedTasks", "pinnedResources"] as const) out[key] = (out[key] as unknown[]).filter(isPin);
  return out as unknown as SidePanelSettings;
}
