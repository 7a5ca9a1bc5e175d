// Key-combination texts ("Shift+Cmd+O"): reading them from key presses, checking,
// showing and turning them into menu accelerators. "Cmd" is the primary modifier,
// which on Linux is the Control key; the stored "Ctrl" is then the Super key.

import { platformWords } from "../../platform/platformWords";

export const MODIFIERS = ["Ctrl", "Alt", "Shift", "Cmd"] as const;
export type Modifier = (typeof MODIFIERS)[number];
export const SPECIAL_COMBINATIONS = ["RightCmd+Space", "Fn+Space"] as const;
const MAX_LENGTH = 40;

const NAMED_KEYS: Record<string, string> = {
  ArrowLeft: "Left",
  ArrowRight: "Right",
  ArrowUp: "Up",
  ArrowDown: "Down",
  BracketLeft: "[",
  BracketRight: "]",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Semicolon: ";",
  Quote: "'",
  Backquote: "`",
  Minus: "-",
  Equal: "=",
  Backslash: "\\",
  Enter: "Enter",
  NumpadEnter: "Enter",
  Tab: "Tab",
  Space: "Space",
  Backspace: "Backspace",
  Delete: "Delete",
  Escape: "Escape",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
};
const KEY_NAMES = new Set(Object.values(NAMED_KEYS));

function isKeyName(key: string): boolean {
  return /^[A-Z0-9]$/.test(key) || /^F([1-9]|1[0-9]|20)$/.test(key) || KEY_NAMES.has(key);
}

/** The key name of a physical key code, or null for keys that take no part in shortcuts. */
export function keyNameOfCode(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1]!;
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1]!;
  if (/^F([1-9]|1[0-9]|20)$/.test(code)) return code;
  return NAMED_KEYS[code] ?? null;
}

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** The combination of a key press, or null for a key that is not part of any combination. */
export function combinationFromEvent(event: KeyPress): string | null {
  const key = keyNameOfCode(event.code);
  if (!key) return null;
  const held: Record<Modifier, boolean> = { Ctrl: event.metaKey, Alt: event.altKey, Shift: event.shiftKey, Cmd: event.ctrlKey };
  return [...MODIFIERS.filter((modifier) => held[modifier]), key].join("+");
}

export function isValidCombination(text: unknown): text is string {
  if (typeof text !== "string" || text.length < 1 || text.length > MAX_LENGTH) return false;
  if ((SPECIAL_COMBINATIONS as readonly string[]).includes(text)) return true;
  // "+" is never a key, so the last part is the key.
  const parts = text.split("+");
  const key = parts.pop()!;
  let last = -1;
  for (const part of parts) {
    const at = MODIFIERS.indexOf(part as Modifier);
    if (at <= last) return false;
    last = at;
  }
  return isKeyName(key);
}

const DISPLAY_MODIFIERS: [Modifier, string][] = [
  ["Cmd", "Ctrl"],
  ["Ctrl", "Super"],
  ["Alt", "Alt"],
  ["Shift", "Shift"],
];
const DISPLAY_KEYS: Record<string, string> = {
  Left: "←",
  Right: "→",
  Up: "↑",
  Down: "↓",
  Escape: "Esc",
};

/** How a modifier is named on its own, as in "Ctrl-click". */
export function modifierLabel(modifier: Modifier): string {
  return DISPLAY_MODIFIERS.find(([held]) => held === modifier)![1];
}

/** How a combination is shown on Linux, e.g. "Ctrl+Shift+O". */
export function displayCombination(text: string): string {
  if (text === "RightCmd+Space") return "Right Ctrl Space";
  if (text === "Fn+Space") return "fn Space";
  const parts = text.split("+");
  const key = parts.pop()!;
  const held = new Set(parts);
  return [...DISPLAY_MODIFIERS.filter(([modifier]) => held.has(modifier)).map(([, label]) => label), DISPLAY_KEYS[key] ?? key].join("+");
}

/** The native menu's form: the primary modifier written "CmdOrCtrl". */
export function acceleratorForm(text: string): string {
  return text
    .split("+")
    .map((part, index, parts) => (index < parts.length - 1 && part === "Cmd" ? "CmdOrCtrl" : part))
    .join("+");
}

// Combinations the desktop or text editing keep for themselves, in stored form
// ("Cmd" is the Control key): quit, the clipboard, select all, undo and redo,
// window switching, the input-method toggle, closing a window and the log-out keys.
const RESERVED = new Set([
  "Cmd+Q", "Cmd+C", "Cmd+V", "Cmd+X", "Cmd+A", "Cmd+Z", "Shift+Cmd+Z",
  "Alt+Tab", "Alt+Shift+Tab", "Alt+`", "Cmd+Space", "Alt+F4", "Alt+Cmd+Delete",
]);

export function isReservedCombination(text: string): boolean {
  return RESERVED.has(text);
}

/** A press with no modifier, or Shift alone, fires while typing unless its key is Tab or an F-key. */
export function needsModifier(text: string): boolean {
  if ((SPECIAL_COMBINATIONS as readonly string[]).includes(text)) return false;
  const parts = text.split("+");
  const key = parts.pop()!;
  if (parts.some((part) => part !== "Shift")) return false;
  return key !== "Tab" && !/^F\d+$/.test(key);
}

// Desktop shortcuts (GNOME's defaults) that a system-wide combination would fight with.
const KNOWN_CLASHES: Readonly<Record<string, string>> = {
  "Ctrl+Space": "switching to the next input source",
  "Ctrl+Shift+Space": "switching to the previous input source",
  "Alt+F2": "running a command",
};

export function clashMessage(text: string): string | null {
  const what = KNOWN_CLASHES[text];
  return what ? `${platformWords.theDesktop} uses ${displayCombination(text)} for ${what}. Turn that off in ${platformWords.systemSettings} › Keyboard › Keyboard Shortcuts` : null;
}

/** Why a recorded combination cannot be used as it is, or null when it can. */
export function refusalOf(text: string): string | null {
  if (isReservedCombination(text)) return `${displayCombination(text)} belongs to the desktop or text editing`;
  if (needsModifier(text)) return "Add Ctrl, Super or Alt so it doesn't fire while typing";
  return null;
}
