import { describe, expect, it } from "vitest";
import { QuickSearchSession, QuickSearchStatusStore, type QuickSearchCommands } from "../../../src/stores/quickSearch";
import { quickSearchLibrary, type QuickActivation } from "../../../src/model/quickSearch";
import type { FileTermHits } from "../../../src/platform/native";

// A controlled clock: timers run only when the test says so.
function clock() {
  const timers = new Map<number, { at: number; run: () => void }>();
  let now = 0;
  let next = 0;
  return {
    setTimer: (ms: number, run: () => void) => {
      const id = next++;
      timers.set(id, { at: now + ms, run });
      return () => void timers.delete(id);
    },
    advance(ms: number) {
      now += ms;
      for (const [id, timer] of [...timers]) if (timer.at <= now) (timers.delete(id), timer.run());
    },
    pending: () => timers.size,
  };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

function harness(files: string[]) {
  const time = clock();
  const sent: { seq: number; empty?: string; sections: { title: string; items: { id: string }[] }[]; option: { checked: boolean } }[] = [];
  const searches: { requestId: string; folderPaths: string[]; terms: string[]; resolve(hits: FileTermHits[]): void; reject(error: unknown): void }[] = [];
  const cancelled: string[] = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  const activated: QuickActivation[] = [];
  let connectedOnly = true;
  let statusAnswer: unknown = null;
  const client: QuickSearchCommands = {
    configure: async () => undefined,
    setResults: async (text) => void sent.push(JSON.parse(text)),
    status: async () => statusAnswer,
    requestAccess: async () => undefined,
    searchFiles: (requestId, folderPaths, terms) => new Promise((resolve, reject) => searches.push({ requestId, folderPaths, terms, resolve, reject })),
    cancelSearch: async (requestId) => void cancelled.push(requestId),
  };
  const status = new QuickSearchStatusStore();
  let released = 0;
  const session = new QuickSearchSession({
    client,
    subscribe: (subscriptions) => {
      for (const { event, handler } of subscriptions) handlers.set(event, handler);
      return () => void (released += 1);
    },
    library: () => quickSearchLibrary({ tree: files.map((path) => ({ name: path, path, type: "file" })), projects: [], folders: [], fileData: {}, recentFiles: [], connectedOnly: false }),
    connectedOnly: () => connectedOnly,
    setConnectedOnly: (on) => (connectedOnly = on),
    activate: (activation) => void activated.push(activation),
    status,
    setTimer: time.setTimer,
    log: () => undefined,
  });
  return {
    time, sent, searches, cancelled, activated, status, session, handlers,
    emit: (event: string, payload: unknown) => handlers.get(`quick-search-${event}`)!(payload),
    setStatusAnswer: (value: unknown) => (statusAnswer = value),
    released: () => released,
  };
}

describe("quick search session", () => {
  it("answers at once without the empty text, then with the contents hits 120 ms later", async () => {
    const h = harness(["/lib/a/kiwi.md", "/lib/b/other.md"]);
    h.session.start();
    h.emit("query", { seq: 1, query: "Kiwi  kiwi" });
    expect(h.sent).toHaveLength(1);
    expect(h.sent[0]).toMatchObject({ seq: 1, option: { checked: true } });
    expect(h.sent[0]!.empty).toBeUndefined();
    h.time.advance(119);
    expect(h.searches).toHaveLength(0);
    h.time.advance(1);
    expect(h.searches).toEqual([expect.objectContaining({ folderPaths: ["/lib/a", "/lib/b"], terms: ["kiwi"] })]);
    expect(h.searches[0]!.requestId).toMatch(/^quick-search-1-\d+$/);
    h.searches[0]!.resolve([{ path: "/lib/b/other.md", hits: [["content"]] }]);
    await flush();
    expect(h.sent[1]).toMatchObject({ seq: 1, empty: "No results", sections: [{ title: "Files", items: [{ id: "file:/lib/a/kiwi.md" }, { id: "file:/lib/b/other.md" }] }] });
  });

  it("a new query abandons the running search: every batch request is cancelled and its late answer is dropped", async () => {
    const folders = Array.from({ length: 40 }, (_, i) => `/f${i}/x.md`);
    const h = harness(folders);
    h.session.start();
    h.emit("query", { seq: 5, query: "x" });
    h.time.advance(120);
    h.searches[0]!.resolve([]);
    await flush();
    expect(h.searches.map((search) => search.folderPaths.length)).toEqual([32, 8]);
    h.emit("query", { seq: 6, query: "y" });
    expect(h.cancelled).toEqual(h.searches.map((search) => search.requestId));
    h.searches[1]!.resolve([{ path: "/f1/x.md", hits: [["content"]] }]);
    await flush();
    expect(h.sent.map((results) => results.seq)).toEqual([5, 6]);
  });

  it("a query before the timer fires starts no search for the earlier one", () => {
    const h = harness(["/lib/a.md"]);
    h.session.start();
    h.emit("query", { seq: 1, query: "a" });
    h.emit("query", { seq: 2, query: "" });
    h.time.advance(500);
    expect(h.searches).toHaveLength(0);
    expect(h.time.pending()).toBe(0);
  });

  it("a failed batch sends the hits collected so far with the empty text", async () => {
    const h = harness(Array.from({ length: 33 }, (_, i) => `/f${i}/x.md`));
    h.session.start();
    h.emit("query", { seq: 1, query: "zzz" });
    h.time.advance(120);
    h.searches[0]!.resolve([{ path: "/f0/x.md", hits: [["content"]] }]);
    await flush();
    h.searches[1]!.reject(new Error("walk failed"));
    await flush();
    expect(h.sent.at(-1)).toMatchObject({ seq: 1, empty: "No results", sections: [{ title: "Files", items: [{ id: "file:/f0/x.md" }] }] });
  });

  it.each([
    [{ seq: "1", query: "a" }],
    [{ seq: 1 }],
    ["text"],
  ])("ignores the query payload %j", (payload) => {
    const h = harness(["/a.md"]);
    h.session.start();
    h.emit("query", payload);
    expect(h.sent).toHaveLength(0);
  });

  it("hands a file item with its remembered focus and terms, and other kinds by id", () => {
    const h = harness([]);
    h.session.start();
    h.emit("activate", { id: "file:/a.md" });
    h.emit("activate", { id: "command:today" });
    h.emit("activate", { id: "bogus:1" });
    expect(h.activated).toEqual([{ kind: "file", path: "/a.md" }, { kind: "command", id: "today" }]);
  });

  it("the option changes the setting and the next results carry it", () => {
    const h = harness(["/a.md"]);
    h.session.start();
    h.emit("option", { id: "connected-only", checked: "yes" });
    h.emit("option", { id: "other", checked: false });
    h.emit("query", { seq: 1, query: "" });
    expect(h.sent[0]!.option.checked).toBe(true);
    h.emit("option", { id: "connected-only", checked: false });
    h.emit("query", { seq: 2, query: "" });
    expect(h.sent[1]!.option.checked).toBe(false);
  });

  it("ending cancels the running search and releases the listeners once", async () => {
    const h = harness(["/a/x.md"]);
    const stop = h.session.start();
    h.emit("query", { seq: 1, query: "x" });
    h.time.advance(120);
    stop();
    stop();
    expect(h.cancelled).toEqual([h.searches[0]!.requestId]);
    expect(h.released()).toBe(1);
    h.searches[0]!.resolve([]);
    await flush();
    expect(h.sent).toHaveLength(1);
  });
});

describe("quick search status", () => {
  it("starts unknown, takes the start-up answer, and each report replaces it", async () => {
    const h = harness([]);
    h.setStatusAnswer({ shortcuts: { "Shift+Cmd+Space": "taken" }, accessibility: true });
    expect(h.status.cell.get()).toBeNull();
    h.session.start();
    await flush();
    expect(h.status.cell.get()).toEqual({ shortcuts: { "Shift+Cmd+Space": "taken" }, accessibility: true });
    h.emit("status", { shortcuts: [], accessibility: "true" });
    expect(h.status.cell.get()).toEqual({ shortcuts: {}, accessibility: false });
  });

  it.each([[null], ["text"], [[1, 2]], [5]])("ignores the payload %j", (payload) => {
    const store = new QuickSearchStatusStore();
    store.apply({ shortcuts: { a: "unavailable" }, accessibility: false });
    store.apply(payload);
    expect(store.cell.get()).toEqual({ shortcuts: { a: "unavailable" }, accessibility: false });
  });
});
