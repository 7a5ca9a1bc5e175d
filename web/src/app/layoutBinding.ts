// The window layout reads its settings as one record with per-mode flags; the
// saved state keeps them as flat keys. These two functions translate.
import { APP_MODES, LAYOUT_DEFAULTS, type AppMode, type LayoutSettings, type ModeFlags } from "./window";
import type { FrameData } from "./applyLoadedState";

const MODE_KEY: Record<AppMode, string> = { editor: "Editor", planner: "Planner", board: "Board", browser: "Browser", creator: "Creator", chat: "Chat" };
const FLAG_GROUPS = { modeButtons: "Button", modeIcons: "Icon", modeCorners: "Corner" } as const;
type FlagGroup = keyof typeof FLAG_GROUPS;

const flagKey = (group: FlagGroup, mode: AppMode) => `show${MODE_KEY[mode]}${FLAG_GROUPS[group]}`;

function flags(data: FrameData, group: FlagGroup): ModeFlags {
  return Object.fromEntries(
    APP_MODES.map((mode) => {
      const value = data[flagKey(group, mode)];
      return [mode, typeof value === "boolean" ? value : LAYOUT_DEFAULTS[group][mode]];
    }),
  ) as ModeFlags;
}

export function layoutSettingsFrom(data: FrameData): LayoutSettings {
  const plain = Object.fromEntries(
    (Object.keys(LAYOUT_DEFAULTS) as (keyof LayoutSettings)[])
      .filter((key) => !(key in FLAG_GROUPS))
      .map((key) => {
        const fallback = LAYOUT_DEFAULTS[key];
        const value = data[key];
        return [key, value !== undefined && typeof value === typeof fallback ? value : fallback];
      }),
  );
  return { ...(plain as LayoutSettings), modeButtons: flags(data, "modeButtons"), modeIcons: flags(data, "modeIcons"), modeCorners: flags(data, "modeCorners") };
}

export function layoutPatchToData(patch: Partial<LayoutSettings>): FrameData {
  const out: FrameData = {};
  for (const [key, value] of Object.entries(patch)) {
    if (key in FLAG_GROUPS) {
      for (const [mode, on] of Object.entries(value as ModeFlags)) out[flagKey(key as FlagGroup, mode as AppMode)] = on;
    } else {
      out[key] = value;
    }
  }
  return out;
}
