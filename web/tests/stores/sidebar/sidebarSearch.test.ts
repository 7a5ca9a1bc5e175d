// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { SearchResult } from "../../../src/model/libraryTree";
import { SEARCH_DELAY_MS, SidebarSearch, type SearchTimers } from "../../../src/stores/sidebar";

/** A clock the test moves by hand. */
function manualTimers() {
  let now = 1_000;
  const pending = new Map<number, { at: number; run: () => void }>();
  let next = 0;
  const timers: SearchTimers = {
    now: () => now,
    setTimeout: (run, ms) => {
      pending.set(++next, { at: now + ms, run });
      return next;
    },
    clearTimeout: (handle) => void pending.delete(handle as number),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const [id, timer] of [...pending].sort((a, b) => a[1].at - b[1].at)) {
      if (timer.at > now) continue;
      pending.delete(id);
      timer.run();
    }
  };
  return { timers, advance };
}

function backend() {
  const calls: { requestId: string; folders: string[]; query: string; answer(results: SearchResult[]): void }[] = [];
  const cancelled: string[] = [];
  return {
    calls,
    cancelled,
    port: {
      search: (requestId: string, folders: string[], query: string) =>
        new Promise<{ requestId: string; results: SearchResult[] }>((resolve) => calls.push({ requestId, folders, query, answer: (results) => resolve({ requestId, results }) })),
      cancel: async (requestId: string) => void cancelled.push(requestId),
    },
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const hit = (path: string): SearchResult => ({ path, name: path.slice(1), matches: ["content"] });

describe("the sidebar search", () => {
  it("runs one native search 300 ms after the last key, with the trimmed query and a fresh request id", () => {
    const { timers, advance } = manualTimers();
    const native = backend();
    const search = new SidebarSearch(native.port, () => ["/lib"], timers);
    search.setQuery("b");
    advance(200);
    search.setQuery("bu");
    advance(200);
    search.setQuery("bud ");
    advance(SEARCH_DELAY_MS - 1);
    expect(native.calls).toHaveLength(0);
    advance(1);
    expect(native.calls.map((c) => [c.folders, c.query])).toEqual([[["/lib"], "bud"]]);
    expect(native.calls[0].requestId).toBe("sidebar-search-1700-1");
    expect(search.state.get()).toMatchObject({ query: "bud ", searching: true, results: null });
  });

  it("cancels the running request when the query changes and ignores its late reply", async () => {
    const { timers, advance } = manualTimers();
    const native = backend();
    const search = new SidebarSearch(native.port, () => ["/lib"], timers);
    search.setQuery("old");
    advance(SEARCH_DELAY_MS);
    search.setQuery("new");
    expect(native.cancelled).toEqual([native.calls[0].requestId]);
    native.calls[0].answer([hit("/stale.md")]);
    await flush();
    expect(search.state.get().results).toBeNull();
    advance(SEARCH_DELAY_MS);
    native.calls[1].answer([hit("/fresh.md")]);
    await flush();
    expect(search.state.get()).toMatchObject({ query: "new", searching: false, results: [hit("/fresh.md")] });
    expect(native.cancelled).toHaveLength(1);
  });

  it("closing cancels both a waiting and a running search", () => {
    const { timers, advance } = manualTimers();
    const native = backend();
    const search = new SidebarSearch(native.port, () => ["/lib"], timers);
    search.setQuery("x");
    search.close();
    advance(SEARCH_DELAY_MS * 2);
    expect(native.calls).toHaveLength(0);
    search.setQuery("y");
    advance(SEARCH_DELAY_MS);
    search.close();
    expect(native.cancelled).toEqual([native.calls[0].requestId]);
    expect(search.state.get()).toEqual({ query: "", searching: false, results: null });
  });

  it("runs nothing for a blank query or without folders, and a failed search shows no results", async () => {
    const { timers, advance } = manualTimers();
    const native = backend();
    const noFolders = new SidebarSearch(native.port, () => [], timers);
    noFolders.setQuery("   ");
    expect(noFolders.state.get().searching).toBe(false);
    noFolders.setQuery("q");
    advance(SEARCH_DELAY_MS);
    await flush();
    expect(native.calls).toHaveLength(0);
    expect(noFolders.state.get()).toMatchObject({ searching: false, results: [] });

    const failing = new SidebarSearch({ search: async () => Promise.reject(new Error("denied")), cancel: async () => undefined }, () => ["/lib"], timers);
    const logged = console.error;
    console.error = () => undefined;
    failing.setQuery("q");
    advance(SEARCH_DELAY_MS);
    await flush();
    console.error = logged;
    expect(failing.state.get()).toMatchObject({ searching: false, results: [] });
  });
});
