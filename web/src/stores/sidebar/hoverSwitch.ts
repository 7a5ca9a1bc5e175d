// Hover switching while a document is dragged: resting 300 ms on a sidebar
// tab or a mode button switches to it; moving elsewhere first cancels.
import type { SearchTimers } from "./sidebarSearch";

export const HOVER_SWITCH_MS = 300;

export class HoverSwitch {
  #key: string | null = null;
  #timer: unknown = null;

  constructor(
    private readonly timers: Pick<SearchTimers, "setTimeout" | "clearTimeout">,
    private readonly fire: (key: string) => void,
  ) {}

  /** The switch target under the pointer now (null when none). */
  over(key: string | null): void {
    if (key === this.#key) return;
    this.#stop();
    this.#key = key;
    if (key === null) return;
    this.#timer = this.timers.setTimeout(() => {
      this.#timer = null;
      this.fire(key);
    }, HOVER_SWITCH_MS);
  }

  /** The drag ended: nothing switches. */
  end(): void {
    this.over(null);
  }

  #stop(): void {
    if (this.#timer !== null) this.timers.clearTimeout(this.#timer);
    this.#timer = null;
  }
}
