import { getCurrentWindow } from "../../platform/shell";

export type WindowControls = { startDragging(): Promise<void>; toggleMaximize(): Promise<void> };

/** The page's own window; outside the shell each call rejects. */
export const shellWindowControls: WindowControls = {
  startDragging: async () => getCurrentWindow().startDragging(),
  toggleMaximize: async () => getCurrentWindow().toggleMaximize(),
};

// A press that cannot move the window leaves nothing to undo: log it and carry on.
export function runWindowAction(action: () => Promise<void>, what: string): void {
  action().catch((error: unknown) => console.warn(`Window: could not ${what}`, error));
}
