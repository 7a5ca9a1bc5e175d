// The page's side of the quick-search panel: it answers each query with
// results computed here, asks the core for a contents search a moment
// later, and hands a chosen result to the frame.
import type { FileTermHits } from "../../platform/native";
import {
  CONNECTED_ONLY_OPTION, contentSearchFolders, inBatches, NO_RESULTS, parseActivationId, queryTerms, resultSections,
  type ContentsHit, type FocusKind, type QuickActivation, type QuickSearchLibrary, type QuickSearchResults,
} from "../../model/quickSearch";
import type { QuickSearchStatusStore } from "./status";

export const CONTENTS_SEARCH_DELAY_MS = 120;

export const QUICK_SEARCH_EVENTS = {
  query: "quick-search-query",
  activate: "quick-search-activate",
  option: "quick-search-option",
  status: "quick-search-status",
} as const;

export interface QuickSearchCommands {
  configure(config: string): Promise<unknown>;
  setResults(results: string): Promise<unknown>;
  status(): Promise<unknown>;
  requestAccess(): Promise<unknown>;
  searchFiles(requestId: string, folderPaths: string[], terms: string[]): Promise<FileTermHits[]>;
  cancelSearch(requestId: string): Promise<unknown>;
}

export interface QuickSearchDeps {
  client: QuickSearchCommands;
  /** Listens to the panel's events; the answer stops every listener, also those still registering. */
  subscribe(subscriptions: { event: string; handler: (payload: unknown) => void }[]): () => void;
  /** Read afresh for every query. */
  library(): QuickSearchLibrary;
  connectedOnly(): boolean;
  setConnectedOnly(on: boolean): void;
  activate(activation: QuickActivation): void;
  status: QuickSearchStatusStore;
  setTimer(ms: number, run: () => void): () => void;
  log(message: string, error?: unknown): void;
}

interface ContentsSearch {
  requestIds: string[];
  stopped: boolean;
  clearTimer: () => void;
}

// Request ids stay unique for the life of the page, across sessions.
let requestCounter = 0;

export class QuickSearchSession {
  #search: ContentsSearch | null = null;
  #focus = new Map<string, FocusKind>();
  #terms: string[] = [];
  #config: string | null = null;
  #stopSubscriptions: (() => void) | null = null;
  #ended = false;

  constructor(private readonly deps: QuickSearchDeps) {}

  /** Listens to the panel and asks its status once; the answer ends the session. */
  start(): () => void {
    this.#stopSubscriptions = this.deps.subscribe([
      { event: QUICK_SEARCH_EVENTS.query, handler: (payload) => this.#onQuery(payload) },
      { event: QUICK_SEARCH_EVENTS.activate, handler: (payload) => this.#onActivate(payload) },
      { event: QUICK_SEARCH_EVENTS.option, handler: (payload) => this.#onOption(payload) },
      { event: QUICK_SEARCH_EVENTS.status, handler: (payload) => this.deps.status.apply(payload) },
    ]);
    this.deps.client.status().then(
      (answer) => !this.#ended && this.deps.status.apply(answer),
      (error: unknown) => this.deps.log("Quick Search:", error),
    );
    return () => this.#end();
  }

  /** Sends the combinations and the accent when they differ from what the panel has. */
  configure(shortcuts: readonly string[], accent: string): void {
    const config = JSON.stringify({ shortcuts, accent });
    if (this.#ended || config === this.#config) return;
    this.#config = config;
    this.deps.client.configure(config).catch((error: unknown) => this.deps.log("Quick Search shortcuts:", error));
  }

  requestAccess(): void {
    this.deps.client.requestAccess().catch((error: unknown) => this.deps.log("Quick Search:", error));
  }

  #end(): void {
    if (this.#ended) return;
    this.#ended = true;
    this.#abandonSearch();
    this.#stopSubscriptions?.();
  }

  #onQuery(payload: unknown): void {
    const record = payload as { seq?: unknown; query?: unknown } | null;
    if (typeof record?.seq !== "number" || typeof record.query !== "string") return;
    this.#answer(record.seq, record.query);
  }

  #answer(seq: number, query: string): void {
    this.#abandonSearch();
    const library = this.deps.library();
    const terms = queryTerms(query);
    this.#send(seq, library, terms, [], false);
    if (terms.length === 0 || library.files.length === 0) return;
    const search: ContentsSearch = { requestIds: [], stopped: false, clearTimer: () => undefined };
    this.#search = search;
    search.clearTimer = this.deps.setTimer(CONTENTS_SEARCH_DELAY_MS, () => void this.#searchContents(search, seq, library, terms));
  }

  async #searchContents(search: ContentsSearch, seq: number, library: QuickSearchLibrary, terms: string[]): Promise<void> {
    const hits: ContentsHit[] = [];
    for (const folders of inBatches(contentSearchFolders(library.files))) {
      if (search.stopped) return;
      const requestId = `quick-search-${seq}-${++requestCounter}`;
      search.requestIds.push(requestId);
      try {
        hits.push(...(await this.deps.client.searchFiles(requestId, folders, terms)));
      } catch (error) {
        if (search.stopped) return;
        this.deps.log("Quick Search failed", error);
        break;
      }
    }
    if (search.stopped) return;
    this.#search = null;
    this.#send(seq, library, terms, hits, true);
  }

  /** Clears a waiting search's timer and cancels every request it sent. */
  #abandonSearch(): void {
    const search = this.#search;
    if (!search) return;
    this.#search = null;
    search.stopped = true;
    search.clearTimer();
    for (const requestId of search.requestIds) this.deps.client.cancelSearch(requestId).catch(() => undefined);
  }

  #send(seq: number, library: QuickSearchLibrary, terms: string[], hits: readonly ContentsHit[], final: boolean): void {
    const sections = resultSections(library, terms, hits);
    const results: QuickSearchResults = {
      seq,
      sections,
      ...(final ? { empty: NO_RESULTS } : {}),
      option: { id: CONNECTED_ONLY_OPTION, title: "Connected files only", checked: this.deps.connectedOnly() },
    };
    this.#focus = new Map(sections.flatMap((section) => section.items.flatMap((item) => (item.focus ? [[item.id, item.focus] as const] : []))));
    this.#terms = terms;
    this.deps.client.setResults(JSON.stringify(results)).catch((error: unknown) => this.deps.log("Quick Search results:", error));
  }

  #onActivate(payload: unknown): void {
    const id = (payload as { id?: unknown } | null)?.id;
    if (typeof id !== "string") return;
    const activation = parseActivationId(id);
    if (!activation) return;
    const focus = activation.kind === "file" ? this.#focus.get(id) : undefined;
    this.deps.activate(focus && activation.kind === "file" ? { ...activation, focus: { kind: focus, terms: [...this.#terms] } } : activation);
  }

  #onOption(payload: unknown): void {
    const record = payload as { id?: unknown; checked?: unknown } | null;
    if (record?.id === CONNECTED_ONLY_OPTION && typeof record.checked === "boolean") this.deps.setConnectedOnly(record.checked);
  }
}
