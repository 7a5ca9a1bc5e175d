// The plain settings of the General tab, section by section: each row is a
// key of the saved state with its label, choices and description.

export type SettingRow =
  | { kind: "switch"; key: string; label: string; description?: string; fallback: boolean; on?: unknown; off?: unknown }
  | { kind: "select"; key: string; label: string; description?: string; fallback: string | number; options: readonly { value: string | number; label: string }[] }
  | { kind: "color"; key: string; label: string; fallback: string };

export interface SettingSection {
  title: string;
  rows: readonly SettingRow[];
}

const flag = (key: string, label: string, fallback: boolean, description?: string): SettingRow => ({ kind: "switch", key, label, fallback, description });

// The three switches of each mode: the top-bar link, the icon by the projects and the corner button.
function modeSwitches(key: "Editor" | "Planner" | "Board" | "Creator" | "Chat", name: string, noun: string): SettingRow[] {
  const top =
    key === "Editor" ? "Editor stays in the Esc cycle even when this link is hidden." : `Hiding it removes ${name} from the Esc cycle too.`;
  const icon =
    key === "Chat" ? "A Chat button at the top right. Opens your last Chat placement." : `A ${noun} button at the top right, next to the project switcher.`;
  const corner =
    key === "Chat" ? "A round Chat button beside the AI chat button. Opens your last Chat placement." : `A round ${noun} button left of the AI chat button.`;
  return [
    flag(`show${key}Button`, `Show ${name} in top bar`, true, top),
    flag(`show${key}Icon`, `Show ${name} icon beside projects`, false, icon),
    flag(`show${key}Corner`, `Show ${name} button at bottom right`, false, corner),
  ];
}

const mib = [10, 25, 50, 100, 200, 300, 500].map((n) => ({ value: n, label: `${n} MiB${n === 50 ? " (default)" : ""}` }));
const counts = [6, 12, 24, 48, 96, 192, 384].map((n) => ({ value: n, label: `${n}${n === 24 ? " (default)" : ""}` }));

export const GENERAL_SECTIONS: readonly SettingSection[] = [
  { title: "Quick Search", rows: [flag("quickSearchConnectedOnly", "Only files connected to Velmar", true, "Lists files in a Project or Folder. Off, it also lists every other file in the Velmar folder on disk; those open in a temporary No project tab.")] },
  {
    title: "Display",
    rows: [
      flag("showColors", "Show file tree colors", true),
      flag("groupColorsEnabled", "Show Folder colors", true),
      flag("showIcons", "Show icons", true),
      flag("sidebarSectionIcons", "Pinned, Favorites, Recent and Next as icons", false),
      flag("sidebarSectionDividers", "Dividers between sidebar sections", false),
      flag("showProjectsButton", "Show Projects button in top bar", true, "Right-click a Project tab in the left sidebar to open the same menu."),
      {
        kind: "select", key: "projectLabelMode", label: "Projects in top bar", fallback: "names",
        options: [{ value: "names", label: "Names" }, { value: "count", label: "Count" }, { value: "icon", label: "Icon" }],
      },
      { kind: "color", key: "accentColor", label: "Accent color", fallback: "#007acc" },
    ],
  },
  {
    title: "Views",
    rows: [
      {
        kind: "select", key: "defaultView", label: "Default view", fallback: "editor",
        options: [
          { value: "editor", label: "Editor" }, { value: "planner", label: "Planner" }, { value: "board", label: "Board" },
          { value: "browser", label: "Browser" }, { value: "creator", label: "Canvas" }, { value: "chat", label: "Chat" },
        ],
      },
      { kind: "switch", key: "escapeMode", label: "Escape toggles default and last view", fallback: false, on: "toggle-default", off: "cycle", description: "Off: Escape cycles through Editor and the other top-bar views." },
    ],
  },
  { title: "Editor", rows: [flag("synonymsEnabled", "Synonyms", false, "Sends selected text to Datamuse only after you choose Show synonyms.")] },
  { title: "Editor", rows: modeSwitches("Editor", "Editor", "document") },
  { title: "Planner", rows: modeSwitches("Planner", "Planner", "calendar") },
  { title: "Board", rows: modeSwitches("Board", "Board", "board") },
  {
    title: "Canvas",
    rows: [
      {
        kind: "select", key: "creatorCanvasImageMiB", label: "Canvas image size limit", fallback: 50, options: mib,
        description: "Total size of unique image files per canvas. Raising this also increases the render allowance for repeated views. Larger canvases use more memory.",
      },
      {
        kind: "select", key: "creatorCanvasImageCount", label: "Images per canvas", fallback: 24, options: counts,
        description: "Unique images per canvas. Reusing an image for an enlargement does not use another image slot.",
      },
      ...modeSwitches("Creator", "Canvas", "Canvas"),
    ],
  },
  { title: "Chat", rows: modeSwitches("Chat", "Chat", "Chat") },
];

/** A switch's state from the saved value; a switch over two words compares with its "on" word. */
export function switchValue(row: Extract<SettingRow, { kind: "switch" }>, value: unknown): boolean {
  if (row.on !== undefined) return value === row.on;
  return typeof value === "boolean" ? value : row.fallback;
}

export function switchPatch(row: Extract<SettingRow, { kind: "switch" }>, next: boolean): Record<string, unknown> {
  return { [row.key]: row.on !== undefined ? (next ? row.on : row.off) : next };
}

/** "/home/<name>/…" shows as "~/…"; no folder shows as "Not set". */
export function homeFolderLabel(path: unknown, home: string | null): string {
  if (typeof path !== "string" || path === "") return "Not set";
  if (home && (path === home || path.startsWith(`${home}/`))) return `~${path.slice(home.length)}`;
  return path;
}
