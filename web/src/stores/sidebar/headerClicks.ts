// A Folder header: a click toggles the Folder after 220 ms unless a double
// click follows, which focuses the Folder instead.
import type { SearchTimers } from "./sidebarSearch";

export const HEADER_CLICK_DELAY_MS = 220;

export class HeaderClicks {
  #pending: unknown = null;

  constructor(
    private readonly timers: Pick<SearchTimers, "setTimeout" | "clearTimeout">,
    private readonly actions: { toggle(id: string): void; focus(id: string): void },
  ) {}

  click(id: string): void {
    this.#cancel();
    this.#pending = this.timers.setTimeout(() => {
      this.#pending = null;
      this.actions.toggle(id);
    }, HEADER_CLICK_DELAY_MS);
  }

  doubleClick(id: string): void {
    this.#cancel();
    this.actions.focus(id);
  }

  #cancel(): void {
    if (this.#pending !== null) this.timers.clearTimeout(this.#pending);
    this.#pending = null;
  }
}
