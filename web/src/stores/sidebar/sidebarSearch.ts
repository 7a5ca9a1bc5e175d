// The sidebar search: one native search 300 ms after the query stops
// changing, the running one cancelled when the query changes or the search
// closes, and a reply for an older request ignored.
import { createStateCell, type StateCell } from "../activation";
import type { SearchResult } from "../../model/libraryTree";

export const SEARCH_DELAY_MS = 300;

export interface SearchTimers {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realTimers: SearchTimers = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface SearchBackend {
  search(requestId: string, folderPaths: string[], query: string): Promise<{ requestId: string; results: SearchResult[] }>;
  cancel(requestId: string): Promise<unknown>;
}

export interface SearchState {
  query: string;
  /** A native search is running for the current query. */
  searching: boolean;
  /** The native results of the current query (null before its reply). */
  results: SearchResult[] | null;
}

const IDLE: SearchState = { query: "", searching: false, results: null };

export class SidebarSearch {
  readonly state: StateCell<SearchState> = createStateCell(IDLE);
  #timer: unknown = null;
  #running: string | null = null;
  #counter = 0;

  constructor(
    private readonly backend: SearchBackend,
    private readonly folders: () => string[],
    private readonly timers: SearchTimers = realTimers,
    private readonly prefix = "sidebar-search-",
  ) {}

  setQuery(query: string): void {
    if (query === this.state.get().query) return;
    this.#stopPending();
    const trimmed = query.trim();
    this.state.update(() => ({ query, searching: trimmed !== "", results: null }));
    if (trimmed === "") return;
    this.#timer = this.timers.setTimeout(() => {
      this.#timer = null;
      void this.#run(trimmed);
    }, SEARCH_DELAY_MS);
  }

  close(): void {
    this.#stopPending();
    this.state.update(() => IDLE);
  }

  #stopPending(): void {
    if (this.#timer !== null) this.timers.clearTimeout(this.#timer);
    this.#timer = null;
    const running = this.#running;
    this.#running = null;
    if (running !== null) this.backend.cancel(running).catch((error: unknown) => console.info("Cancelling a search failed:", error));
  }

  async #run(query: string): Promise<void> {
    const folders = this.folders();
    if (folders.length === 0) {
      this.state.update((s) => ({ ...s, searching: false, results: [] }));
      return;
    }
    this.#counter += 1;
    const requestId = `${this.prefix}${this.timers.now()}-${this.#counter}`;
    this.#running = requestId;
    let results: SearchResult[];
    try {
      const reply = await this.backend.search(requestId, folders, query);
      results = reply.results;
    } catch (error) {
      if (this.#running === requestId) console.error("Sidebar search failed:", error);
      results = [];
    }
    if (this.#running !== requestId) return;
    this.#running = null;
    this.state.update((s) => ({ ...s, searching: false, results }));
  }
}
