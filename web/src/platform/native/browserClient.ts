// The embedded browser's client, shared by the main interface and the control
// strip: one method per browser command, every answer checked by its shape,
// and the events the two web views send each other.
import type { ArgsParam, CommandName } from "../shell";
import { emitTo, isShell } from "../shell";
import { listenNativeEvent, type StopListening } from "../nativeEvents";
import { asNativeError } from "./nativeError";
import { checkedCall } from "./checkedCall";
import { asInstalledApps, type InstalledApp } from "./installedApps";
import { nativeClient } from "./nativeClient";

export const BROWSER_EVENTS = {
  state: "browser://state",
  focusAddress: "browser://focus-address",
  addResource: "browser://add-resource",
  openExternal: "browser://open-external",
  escape: "browser://escape",
  shortcut: "browser://shortcut",
  clip: "browser://clip",
  quickLink: "browser://quick-link",
  settings: "browser://settings",
  trustApp: "browser://trust-app",
  projectPage: "browser://project-page",
  notice: "browser://notice",
  find: "browser://find",
  controlsContext: "browser://controls-context",
  controlsReady: "browser://controls-ready",
  incomingUrl: "browser://incoming-url",
} as const;

/** The web view of the control strip, and the window of the main interface. */
export const CONTROLS_VIEW = "browser-controls";
export const MAIN_WINDOW = "main";

export const VERIFICATION_STATUS_UNAVAILABLE = "Native dialog status is unavailable.";

export interface BrowserState {
  url: string;
  title: string;
  canGoBack: boolean;
  canGoForward: boolean;
  loading: boolean;
  muted: boolean;
}
export const EMPTY_BROWSER_STATE: BrowserState = { url: "", title: "", canGoBack: false, canGoForward: false, loading: false, muted: false };

/** The page's rectangle in window pixels; `pillTop` puts the control strip at its top. */
export interface BrowserBounds {
  x: number;
  y: number;
  width: number;
  height: number;
  pillTop: boolean;
}

export interface FindResult {
  current: number;
  total: number;
  capped: boolean;
}

export type OutsideBrowser = InstalledApp;

export interface ProjectPages {
  id: string;
  name: string;
  keys: string[];
}

/** What the main interface tells the strip: its keymap, the addresses already saved and its look. */
export interface ControlsContext {
  keys: { combo: string; action: string }[];
  /** Absent while no document is open. */
  savedUrls?: string[];
  theme: string;
  accent: string;
  reloadShortcut: string;
}

type Shape = Record<string, "string" | "boolean" | "number">;
const STATE_SHAPE: Shape = { url: "string", title: "string", canGoBack: "boolean", canGoForward: "boolean", loading: "boolean", muted: "boolean" };
const FIND_SHAPE: Shape = { current: "number", total: "number", capped: "boolean" };

/** The record with exactly the keys of `shape`, each of its type, or null. */
function shaped<T>(value: unknown, shape: Shape): T | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const [key, type] of Object.entries(shape)) {
    if (typeof record[key] !== type) return null;
    if (type === "number" && !Number.isFinite(record[key])) return null;
    out[key] = record[key];
  }
  return out as T;
}

/** A browser state record as the core sends it, or null for anything else. */
export function asBrowserState(value: unknown): BrowserState | null {
  return shaped<BrowserState>(value, STATE_SHAPE);
}

const CONTEXT_SHAPE: Shape = { theme: "string", accent: "string", reloadShortcut: "string" };
const KEY_SHAPE: Shape = { combo: "string", action: "string" };

/** The strip's context as the main interface sends it, or null for anything else. */
export function asControlsContext(value: unknown): ControlsContext | null {
  const looks = shaped<Omit<ControlsContext, "keys" | "savedUrls">>(value, CONTEXT_SHAPE);
  if (!looks) return null;
  const { keys, savedUrls } = value as Record<string, unknown>;
  if (!Array.isArray(keys)) return null;
  const keymap = keys.map((entry) => shaped<{ combo: string; action: string }>(entry, KEY_SHAPE));
  if (!keymap.every((entry) => entry !== null)) return null;
  if (savedUrls === undefined || savedUrls === null) return { ...looks, keys: keymap as ControlsContext["keys"] };
  const saved = asTexts(savedUrls);
  return saved ? { ...looks, keys: keymap as ControlsContext["keys"], savedUrls: saved } : null;
}

function asFindResult(value: unknown): FindResult | null {
  const found = shaped<FindResult>(value, FIND_SHAPE);
  const count = (n: number) => Number.isInteger(n) && n >= 0;
  return found && count(found.current) && count(found.total) && found.current <= found.total ? found : null;
}

const nothing = (value: unknown): null | undefined => (value === null || value === undefined ? undefined : null);
const asText = (value: unknown): string | null => (typeof value === "string" ? value : null);
const asTexts = (value: unknown): string[] | null => (Array.isArray(value) && value.every((v) => typeof v === "string") ? value : null);
const asBoolean = (value: unknown): boolean | null => (typeof value === "boolean" ? value : null);
const asOutsideBrowsers = asInstalledApps;
// The snapshot is the page's JPEG bytes, sent as a list of byte values.
const asJpeg = (value: unknown): Uint8Array | null => {
  if (!Array.isArray(value) || value.length === 0) return null;
  if (!value.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) return null;
  return Uint8Array.from(value as number[]);
};

const call = checkedCall(nativeClient, asNativeError);

const done = async <N extends CommandName>(command: N, ...args: ArgsParam<N>): Promise<void> => {
  await call(command, nothing, ...args);
};

export const browserClient = {
  /** Whether the desktop shell's bridge is present at all. */
  available: (): boolean => isShell(),

  show: (bounds: BrowserBounds, url: string | null, focusAddress = false) => done("browser_show", { bounds: { ...bounds }, url, focusAddress }),
  hide: () => done("browser_hide"),
  setBounds: (bounds: BrowserBounds) => done("browser_set_bounds", { bounds: { ...bounds } }),
  navigate: (url: string) => done("browser_navigate", { url }),
  back: () => done("browser_back"),
  forward: () => done("browser_forward"),
  reload: () => done("browser_reload"),
  stop: () => done("browser_stop"),
  focusAddress: () => done("browser_focus_address"),
  findCommand: (command: string) => done("browser_find_command", { command }),
  state: () => call("browser_state", asBrowserState),
  setMuted: (muted: boolean) => done("browser_set_muted", { muted }),
  holdControls: (hold: boolean) => done("browser_controls_hold", { hold }),
  snapshot: () => call("browser_snapshot", asJpeg),
  addResource: () => done("browser_request_add_resource"),
  openExternal: () => done("browser_open_external"),
  allowLocalMedia: (path: string) => call("browser_allow_local_media", asText, { path }),
  notice: (message: string) => done("browser_controls_notice", { message }),
  find: (query: string, action: string) => call("browser_find", asFindResult, { query, action }),
  clearFind: (focusPage: boolean) => done("browser_find_clear", { focusPage }),
  takeIncomingUrls: () => call("browser_take_incoming_urls", asTexts),
  setExternal: (id: string) => done("browser_set_external", { id }),
  listExternal: () => call("browser_list_external", asOutsideBrowsers),
  setQuickLinks: (urls: string[]) => done("browser_set_quick_links", { urls }),
  setExternalSites: (sites: string[]) => done("browser_set_external_sites", { sites }),
  /** The cache's size as the core words it ("12 MB"); empty when it could not be measured. */
  cacheSize: () => call("browser_cache_size", asText),
  clearCache: () => done("browser_clear_cache"),
  clearData: () => done("browser_clear_data"),
  setTrustedApps: (bundleIds: string[]) => done("browser_set_trusted_apps", { bundleIds }),
  setProjects: (projects: ProjectPages[]) => done("browser_set_projects", { projects: projects.map((p) => ({ ...p })) }),
  setAppearance: (mode: string) => done("browser_set_appearance", { mode }),

  /** Whether the native device-verification sheet is open. */
  async verificationSheetOpen(): Promise<boolean> {
    try {
      return await call("cloud_device_verification_ui_open", asBoolean);
    } catch {
      throw new Error(VERIFICATION_STATUS_UNAVAILABLE);
    }
  },

  /** Listens to a browser event sent to this web view. */
  listen<T>(event: string, handler: (payload: T) => void): Promise<StopListening> {
    return listenNativeEvent<T>(event, (e) => handler(e.payload));
  },
  /** The strip's messages to the main interface. */
  sendToMain: (event: string, payload?: unknown) => emitTo({ kind: "Window", label: MAIN_WINDOW }, event, payload),
  /** The main interface's messages to the strip. */
  sendToControls: (event: string, payload?: unknown) => emitTo({ kind: "Webview", label: CONTROLS_VIEW }, event, payload),
};
export type BrowserClient = typeof browserClient;
