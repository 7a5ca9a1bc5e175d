// Timed marks of the panel: the compact mode's hover card (when it shows, and
// where) and the highlight of a task just added.
import type { SaverClock } from "./noteDraftSaver";

export const HOVER_CARD_DELAY_MS = 350;
export const HOVER_CARD_MIN_WIDTH = 220;
export const HOVER_CARD_MAX_WIDTH = 360;
const GAP = 4;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Below the item, or above it when there is no room, and always 4 px inside the window. */
export function hoverCardPlacement(item: Box, cardHeight: number, view: { width: number; height: number }): { left: number; top: number; width: number } {
  const width = Math.min(Math.max(item.width, HOVER_CARD_MIN_WIDTH), HOVER_CARD_MAX_WIDTH);
  const left = Math.max(GAP, Math.min(item.left, view.width - width - GAP));
  const below = item.top + item.height + GAP;
  const top = below + cardHeight <= view.height - GAP ? below : Math.max(GAP, item.top - GAP - cardHeight);
  return { left, top, width };
}

export interface HoverCardContent {
  text: string;
  detail?: string;
  box: Box;
}

/** Shows a card after the pointer rested; anything else the user does hides it. */
export class HoverCardTimer {
  #timer: unknown = null;

  constructor(
    private readonly show: (content: HoverCardContent | null) => void,
    private readonly clock: SaverClock,
  ) {}

  rest(content: HoverCardContent, buttonsPressed: number): void {
    this.cancel();
    if (buttonsPressed !== 0) return;
    this.#timer = this.clock.setTimeout(() => {
      this.#timer = null;
      this.show(content);
    }, HOVER_CARD_DELAY_MS);
  }

  cancel(): void {
    if (this.#timer !== null) this.clock.clearTimeout(this.#timer);
    this.#timer = null;
    this.show(null);
  }
}

export const NEW_ITEM_HIGHLIGHT_MS = 800;

/** Marks one item as just added for a short while. */
export class NewItemHighlight {
  #timer: unknown = null;

  constructor(
    private readonly mark: (id: string | null) => void,
    private readonly clock: SaverClock,
  ) {}

  show(id: string): void {
    if (this.#timer !== null) this.clock.clearTimeout(this.#timer);
    this.mark(id);
    this.#timer = this.clock.setTimeout(() => {
      this.#timer = null;
      this.mark(null);
    }, NEW_ITEM_HIGHLIGHT_MS);
  }

  /** The panel is gone: the pending unmark must not reach it. */
  stop(): void {
    if (this.#timer !== null) this.clock.clearTimeout(this.#timer);
    this.#timer = null;
  }
}
