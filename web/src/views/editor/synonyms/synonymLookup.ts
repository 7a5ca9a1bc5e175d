// Looks words up at the word-suggestion service, over HTTPS only, with a
// time limit and a small cache. Every failure is one quiet answer: the
// editor works the same without the service.
import { synonymPhrase } from "./phrase";

/** The service's origin; the page's content policy lets it reach this origin and no other. */
export const WORD_SERVICE_ORIGIN = "https://api.datamuse.com";
export const LOOKUP_TIMEOUT_MS = 7_000;
export const MAX_SYNONYMS = 12;
export const SYNONYM_CACHE_SIZE = 100;
export const SYNONYMS_FAILED = "Couldn't load synonyms";

export type Synonym = { word: string; score: number };
export type SynonymAnswer =
  | { kind: "loaded"; words: Synonym[] }
  | { kind: "empty" }
  | { kind: "error"; message: string }
  /** Given up because the caller moved on; nothing new is shown. */
  | { kind: "aborted" };

export interface SynonymLookupOptions {
  origin?: string;
  fetch?: (url: string, init: { signal: AbortSignal }) => Promise<Pick<Response, "ok" | "json">>;
  timeoutMs?: number;
  /** Timers the lookup waits with; tests hand in their own clock. */
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

/** The service's answer as a list of words, or null when it is not a list. */
export function readSynonyms(answer: unknown, phrase: string): Synonym[] | null {
  if (!Array.isArray(answer)) return null;
  const seen = new Set([phrase.toLowerCase()]);
  const words: Synonym[] = [];
  for (const item of answer) {
    if (!item || typeof item !== "object" || typeof (item as { word?: unknown }).word !== "string") continue;
    const word = (item as { word: string }).word.trim();
    const key = word.toLowerCase();
    if (!word || seen.has(key)) continue;
    seen.add(key);
    const score = (item as { score?: unknown }).score;
    words.push({ word, score: typeof score === "number" && Number.isFinite(score) ? score : 0 });
    if (words.length === MAX_SYNONYMS) break;
  }
  return words;
}

/** The request address, or null when the origin is not an HTTPS origin. */
export function lookupAddress(origin: string, phrase: string): string | null {
  let base: URL;
  try {
    base = new URL(origin);
  } catch {
    return null;
  }
  if (base.protocol !== "https:") return null;
  const parsed = synonymPhrase(phrase);
  if (!parsed) return null;
  const url = new URL("/words", base.origin);
  url.searchParams.set("max", String(MAX_SYNONYMS));
  url.searchParams.set(parsed.words === 1 ? "rel_syn" : "ml", parsed.phrase);
  return url.href;
}

export class SynonymLookup {
  private readonly cache = new Map<string, Synonym[]>();
  private readonly origin: string;
  private readonly fetcher: NonNullable<SynonymLookupOptions["fetch"]>;
  private readonly timeoutMs: number;
  private readonly setTimer: NonNullable<SynonymLookupOptions["setTimer"]>;
  private readonly clearTimer: NonNullable<SynonymLookupOptions["clearTimer"]>;

  constructor(options: SynonymLookupOptions = {}) {
    this.origin = options.origin ?? WORD_SERVICE_ORIGIN;
    this.fetcher = options.fetch ?? ((url, init) => fetch(url, { ...init, credentials: "omit", redirect: "error", referrerPolicy: "no-referrer" }));
    this.timeoutMs = options.timeoutMs ?? LOOKUP_TIMEOUT_MS;
    this.setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = options.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  }

  /** Words for the phrase; `signal` aborts when the caller moves to another selection. */
  async lookup(phrase: string, signal?: AbortSignal): Promise<SynonymAnswer> {
    const key = phrase.toLowerCase();
    const cached = this.cache.get(key);
    if (cached) {
      this.remember(key, cached);
      return cached.length ? { kind: "loaded", words: cached } : { kind: "empty" };
    }
    const failed = { kind: "error", message: SYNONYMS_FAILED } as const;
    const address = lookupAddress(this.origin, phrase);
    if (!address) return failed;
    if (signal?.aborted) return { kind: "aborted" };
    const controller = new AbortController();
    let timedOut = false;
    const timer = this.setTimer(() => {
      timedOut = true;
      controller.abort();
    }, this.timeoutMs);
    const forward = () => controller.abort();
    signal?.addEventListener("abort", forward);
    try {
      const response = await this.fetcher(address, { signal: controller.signal });
      if (!response.ok) return failed;
      const words = readSynonyms(await response.json(), phrase);
      if (!words) return failed;
      this.remember(key, words);
      return words.length ? { kind: "loaded", words } : { kind: "empty" };
    } catch {
      return controller.signal.aborted && !timedOut ? { kind: "aborted" } : failed;
    } finally {
      this.clearTimer(timer);
      signal?.removeEventListener("abort", forward);
    }
  }

  private remember(key: string, words: Synonym[]): void {
    this.cache.delete(key);
    this.cache.set(key, words);
    if (this.cache.size > SYNONYM_CACHE_SIZE) this.cache.delete(this.cache.keys().next().value!);
  }
}
