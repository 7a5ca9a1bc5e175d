// The native events the frame itself acts on, and what each one does. An event
// whose feature is not running has no action and is not listened for.
import type { TrustedApp } from "../../model/appState";
import { displayCombination, QUIT_COMBINATION } from "../../stores/shortcuts";
import type { BrowserCommand } from "../browserFrame/browserCommands";
import { subscribeEvents, type EventSubscription, type Listen } from "./subscription";
import { withTrustedApp } from "./trustedApps";

export type FrameMode = "editor" | "planner" | "board";
export type EditHistoryDirection = "undo" | "redo";
export type SidebarSide = "left" | "right";

export const QUIT_HOLD_HINT = `Hold ${displayCombination(QUIT_COMBINATION)} to quit Velmar`;
export const OPEN_LINK_FAILED = "Couldn't open that link.";

/** Browser events whose payloads the frame's browser handlers read for themselves. */
export const LATER_EVENTS = [
  "browser://state",
  "browser://project-page",
  "browser://add-resource",
  "browser://quick-link",
  "browser://clip",
  "browser://settings",
  "browser://controls-ready",
] as const;
export type LaterEvent = (typeof LATER_EVENTS)[number];

/** Browser commands the browser client runs (find, address, reload, close, show). */
export const BROWSER_SHORTCUTS: readonly BrowserCommand[] = [
  "browser.find", "browser.findNext", "browser.findPrevious", "browser.focusAddress", "browser.show", "browser.close", "browser.reload",
];

export interface FrameEventActions {
  showErrorToast(text: string): void;
  switchAppMode(mode: FrameMode): void;
  toggleToday?(): void;
  openSettings?(section?: "shortcuts"): void;
  openSkoolConnect?(): void;
  setSkoolEnabled?(enabled: boolean): void;
  editHistory?(direction: EditHistoryDirection): void;
  showBackupProgress?(progress: unknown): void;
  showLayoutProgress?(stage: string): void;
  refreshLockedFilesStatus?(): void;
  lockLockedFiles?(): void;
  /** Opens a document from the bubble (source `group`). */
  activatePath?(path: string): unknown;
  /** The bubble's requests for a view and for a new document; their payloads are checked there. */
  bubbleOpenView?(payload: unknown): void;
  bubbleCreateFile?(payload: unknown): void;
  /** The Escape action. */
  escape?(): void;
  updateTrustedApps?(change: (apps: readonly TrustedApp[]) => TrustedApp[]): void;
  /** Opens a URL outside the app (`open_url`, not in the background). */
  openUrl?(url: string): Promise<unknown>;
  toggleSidebar?(side: SidebarSide): void;
  browserCommand?(command: BrowserCommand): void;
  later?: Partial<Record<LaterEvent, (payload: unknown) => void>>;
}

const MODES: readonly string[] = ["editor", "planner", "board"];

function record(payload: unknown): Record<string, unknown> {
  return typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>) : {};
}

function shortcut(actions: FrameEventActions, command: unknown): void {
  if (typeof command !== "string") return;
  if ((BROWSER_SHORTCUTS as readonly string[]).includes(command)) actions.browserCommand?.(command as BrowserCommand);
  else if (command === "sidebar.left" || command === "sidebar.right") actions.toggleSidebar?.(command === "sidebar.left" ? "left" : "right");
  else if (command.startsWith("view.") && MODES.includes(command.slice(5))) actions.switchAppMode(command.slice(5) as FrameMode);
  else if (command === "settings.open") actions.openSettings?.();
  else if (command === "shortcuts.open") actions.openSettings?.("shortcuts");
}

/** The subscriptions for every event whose action exists. */
export function frameEventSubscriptions(actions: FrameEventActions): EventSubscription[] {
  const table: [string, ((payload: unknown) => void) | undefined, string?][] = [
    ["toggle-today", actions.toggleToday && (() => actions.toggleToday?.())],
    ["open-settings", actions.openSettings && ((p) => actions.openSettings?.(p === "shortcuts" ? "shortcuts" : undefined))],
    ["quit-hold-hint", () => actions.showErrorToast(QUIT_HOLD_HINT)],
    ["open-skool-connect", actions.openSkoolConnect && (() => actions.openSkoolConnect?.())],
    ["skool-enabled-changed", actions.setSkoolEnabled && ((p) => typeof p === "boolean" && actions.setSkoolEnabled?.(p))],
    ["app-mode", (p) => typeof p === "string" && MODES.includes(p) && actions.switchAppMode(p as FrameMode)],
    ["app-edit-history", actions.editHistory && ((p) => (p === "undo" || p === "redo") && actions.editHistory?.(p))],
    ["backup-progress", actions.showBackupProgress && ((p) => actions.showBackupProgress?.(p)), "Failed to listen for backup progress:"],
    [
      "project-layout-progress",
      actions.showLayoutProgress && ((p) => typeof p === "string" && actions.showLayoutProgress?.(p)),
      "Failed to listen for Project organizer progress:",
    ],
    ["locked-files-state", actions.refreshLockedFilesStatus && (() => actions.refreshLockedFilesStatus?.())],
    ["locked-files-lock-request", actions.lockLockedFiles && (() => actions.lockLockedFiles?.())],
    [
      "bubble-open-file",
      actions.activatePath &&
        ((p) => {
          const path = record(p).path;
          if (typeof path !== "string" || path === "") return;
          actions.switchAppMode("editor");
          actions.activatePath?.(path);
        }),
    ],
    ["bubble-open-view", actions.bubbleOpenView && ((p) => actions.bubbleOpenView?.(p))],
    ["bubble-create-file", actions.bubbleCreateFile && ((p) => actions.bubbleCreateFile?.(p))],
    ["browser://escape", actions.escape && (() => actions.escape?.())],
    ["browser://trust-app", actions.updateTrustedApps && ((p) => actions.updateTrustedApps?.((apps) => withTrustedApp(apps, p)))],
    [
      "browser://open-external",
      actions.openUrl &&
        ((p) => {
          if (typeof p !== "string" || p === "") return;
          actions.openUrl?.(p).catch(() => actions.showErrorToast(OPEN_LINK_FAILED));
        }),
    ],
    ["browser://shortcut", (p) => shortcut(actions, p)],
    ...LATER_EVENTS.map((event): [string, ((payload: unknown) => void) | undefined] => [event, actions.later?.[event]]),
  ];
  return table.flatMap(([event, handler, failureMessage]) => (handler ? [{ event, handler, failureMessage }] : []));
}

/** Listens for the frame's events until the returned function is called. */
export function startFrameEvents(actions: FrameEventActions, listen?: Listen): () => void {
  return subscribeEvents(frameEventSubscriptions(actions), listen);
}
