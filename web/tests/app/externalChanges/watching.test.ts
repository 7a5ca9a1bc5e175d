// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { followWatchedSet } from "../../../src/app/externalChanges/frameBinding";
import { watchedSet } from "../../../src/app/externalChanges/watchedSet";
import { createStateCell, type DocumentSet } from "../../../src/stores/activation";
import { RESCAN_MS, Watching, WATCH_LIMIT_NOTICE } from "../../../src/app/externalChanges/watching";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.useRealTimers());

describe("the watched set", () => {
  it("keeps the outermost folders and only the files outside them", () => {
    expect(
      watchedSet({
        libraryFolder: "/lib",
        treeFolders: ["/lib/Projects", "/elsewhere", "/elsewhere", "relative"],
        standaloneFiles: ["/lib/a.md", "/elsewhere/b.md", "/loose/c.md", "/loose/c.md", "untitled"],
      }),
    ).toEqual(["/lib", "/elsewhere", "/loose/c.md"]);
  });

  it("passes over entries of a saved tree that carry no path", () => {
    const saved = [undefined, 7, "/lib/x.md"] as unknown as string[];
    expect(watchedSet({ libraryFolder: null, treeFolders: saved, standaloneFiles: saved })).toEqual(["/lib/x.md"]);
  });

  it("is worked out again only when the tree, the library, Next or the open documents change", () => {
    const docs = createStateCell({ openFiles: [{ path: "/out/a.md", content: "1" }], activeFile: "/out/a.md" as string | null });
    const documents = { state: docs } as unknown as DocumentSet;
    const follow = followWatchedSet();
    let settings: Record<string, unknown> = { homeFolder: "/lib", fileTree: [{ name: "b.md", path: "/out/b.md", type: "file" }], nextFiles: [] };
    const first = follow(settings, documents);
    expect(first).toEqual(["/lib", "/out/a.md", "/out/b.md"]);
    // A keystroke and an unrelated setting keep the same set.
    docs.update((s) => ({ ...s, openFiles: [{ path: "/out/a.md", content: "12" }] }));
    settings = { ...settings, leftSidebarWidth: 300 };
    expect(follow(settings, documents)).toBe(first);
    settings = { ...settings, nextFiles: ["/out/n.md"] };
    expect(follow(settings, documents)).toEqual(["/lib", "/out/a.md", "/out/b.md", "/out/n.md"]);
    docs.update((s) => ({ ...s, openFiles: [], activeFile: null }));
    expect(follow(settings, documents)).toEqual(["/lib", "/out/b.md", "/out/n.md"]);
  });
});

function setup(refuse: (paths: string[]) => "missing" | "denied" | null = () => null) {
  const started: string[][] = [];
  const stopped: string[][] = [];
  const notices: string[] = [];
  const rescans: string[][] = [];
  const watching = new Watching({
    watch: async (paths) => {
      const refusal = refuse(paths);
      if (refusal) throw { code: refusal };
      started.push(paths);
      return () => void stopped.push(paths);
    },
    isMissing: (error) => (error as { code: string }).code === "missing",
    onEvents: () => undefined,
    rescan: (paths) => void rescans.push([...paths]),
    showNotice: (text) => void notices.push(text),
  });
  return { watching, started, stopped, notices, rescans };
}

const files = (n: number) => Array.from({ length: n }, (_, i) => `/f/${i}.md`);

describe("watching within the native limits", () => {
  it("uses 8 watches of 32 paths, checks the rest on a timer and says so once", async () => {
    const t = setup();
    await t.watching.update(files(300));
    expect(t.started.map((group) => group.length)).toEqual([32, 32, 32, 32, 32, 32, 32, 32]);
    expect(t.watching.rescannedPaths).toEqual(files(300).slice(256));
    expect(t.notices).toEqual([WATCH_LIMIT_NOTICE]);
    t.rescans.length = 0;
    await vi.advanceTimersByTimeAsync(RESCAN_MS);
    expect(t.rescans).toEqual([files(300).slice(256)]);
    // A new set closes the old watches and its timer; the notice is not repeated.
    await t.watching.update(files(301));
    expect(t.stopped).toHaveLength(8);
    expect(t.notices).toHaveLength(1);
    t.rescans.length = 0;
    await vi.advanceTimersByTimeAsync(RESCAN_MS);
    expect(t.rescans).toEqual([files(301).slice(256)]);
  });

  it("keeps an unchanged set's watches, and compares the documents once after each new set", async () => {
    const t = setup();
    await t.watching.update(["/lib"]);
    await t.watching.update(["/lib"]);
    expect([t.started, t.stopped, t.rescans]).toEqual([[["/lib"]], [], [["/lib"]]]);
  });

  it("watches the others of a group one by one when one path is refused, and checks that one by rescans", async () => {
    const t = setup((paths) => (paths.includes("/denied") ? "denied" : null));
    await t.watching.update(["/lib", "/denied", "/a.md"]);
    expect(t.started).toEqual([["/lib"], ["/a.md"]]);
    expect(t.watching.rescannedPaths).toEqual(["/denied"]);
    expect(t.notices).toEqual([WATCH_LIMIT_NOTICE]);
  });

  it("is quiet about a folder that does not exist", async () => {
    const t = setup((paths) => (paths.includes("/missing") ? "missing" : null));
    await t.watching.update(["/missing", "/a.md"]);
    expect(t.started).toEqual([["/a.md"]]);
    expect(t.notices).toEqual([]);
  });

  it("stops every watch and timer", async () => {
    const t = setup();
    await t.watching.update(files(260));
    t.watching.stop();
    expect(t.stopped).toHaveLength(8);
    t.rescans.length = 0;
    await vi.advanceTimersByTimeAsync(RESCAN_MS * 2);
    expect(t.rescans).toEqual([]);
  });
});
