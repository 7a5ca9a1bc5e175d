// The quick-search panel's commands and the contents search behind it; the search's answer is checked by shape.
import { nativeClient } from "./nativeClient";

export interface FileTermHits {
  path: string;
  /** For each term, in the order sent, the kinds of place holding it. */
  hits: string[][];
  snippet?: { kind: string; text: string };
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);

/** The well-formed entries of the search's `results`; anything else in the answer is dropped. */
export function asFileTermHits(answer: unknown): FileTermHits[] {
  const results = (answer as { results?: unknown } | null)?.results;
  if (!Array.isArray(results)) return [];
  const found: FileTermHits[] = [];
  for (const entry of results) {
    const record = entry as Record<string, unknown> | null;
    if (!record || typeof record.path !== "string" || !Array.isArray(record.hits)) continue;
    const snippet = record.snippet as Record<string, unknown> | undefined;
    found.push({
      path: record.path,
      hits: record.hits.map(texts),
      ...(snippet && typeof snippet.kind === "string" && typeof snippet.text === "string" ? { snippet: { kind: snippet.kind, text: snippet.text } } : {}),
    });
  }
  return found;
}

export const quickSearchClient = {
  configure: (config: string) => nativeClient.invoke("quick_search_configure", { config }),
  setResults: (results: string) => nativeClient.invoke("quick_search_set_results", { results }),
  status: () => nativeClient.invoke("quick_search_status"),
  requestAccess: () => nativeClient.invoke("quick_search_request_access"),
  searchFiles: async (requestId: string, folderPaths: string[], terms: string[]) =>
    asFileTermHits(await nativeClient.invoke("quick_search_files", { requestId, folderPaths, terms })),
  cancelSearch: (requestId: string) => nativeClient.invoke("cancel_search", { requestId }),
};

export type QuickSearchClient = typeof quickSearchClient;
