// @vitest-environment node
// The export flow against a fake core: documents are read a batch at a time,
// Markdown linked from them is read in a later batch, gone files are left
// out, and a failed read ends the export with its message.
import { describe, expect, it, vi } from "vitest";
import { runTransferExport, type ExportDeps } from "../../../src/app/dataWork";

const ROOT = "/L";
const LAYOUT = { version: 1, migrationStatus: "organized", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] };
const STATE = JSON.stringify({ schemaVersion: 2, data: { homeFolder: ROOT, projectLayout: LAYOUT } });
const hash = (n: number) => n.toString(16).padStart(64, "0");
const linking = (target: string) =>
  `---\nresources:\n  - id: r1\n    type: file\n    title: Linked\n    url: ${target}\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n`;

const receipt = (documentCount: number): Record<string, unknown> => ({
  destination: "/out/Library.velmar", archiveRevision: "archive-rev", documentCount, ghostCount: 0, uncompressedBytes: "120", exportedAt: "2026-03-01T10:00:00Z",
});

/**
 * A library of `count` notes under the root, and files outside it by path;
 * the listing carries the reads of its first `readWithListing` notes.
 */
function exportDeps(count: number, heads: Record<string, string | null | Error> = {}, patch: Partial<ExportDeps> = {}, readWithListing = 0) {
  const listed = Array.from({ length: count }, (_, i) => `${ROOT}/Note ${String(i).padStart(5, "0")}.md`);
  const statuses: string[] = [];
  const batches: string[][] = [];
  const read = (path: string) => {
    const head = path in heads ? heads[path]! : "";
    return typeof head === "string" ? { sourcePath: path, head, revision: hash(path.length) } : head;
  };
  const deps: ExportDeps = {
    setStatus: (text) => statuses.push(text),
    pickDestination: async () => "/out/Library.velmar",
    makeDocumentsDurable: async () => undefined,
    makeStateDurable: async () => undefined,
    readAppState: async () => ({ text: STATE, revision: "state-rev" }),
    listMarkdown: async () => ({ paths: listed, heads: listed.slice(0, readWithListing).map(read) }),
    readHeads: async (paths) => {
      batches.push(paths);
      return paths.map(read);
    },
    exportArchive: vi.fn(async (args: Record<string, unknown>) => receipt((args.documentPreconditions as unknown[]).length)),
    showErrorToast: vi.fn(),
    ...patch,
  };
  return { deps, statuses, batches, listed };
}

const preconditionsOf = (deps: ExportDeps) =>
  ((deps.exportArchive as ReturnType<typeof vi.fn>).mock.calls[0]![0] as { documentPreconditions: { sourcePath: string }[] }).documentPreconditions;

describe("the transfer export", () => {
  it("reads a library of 1,201 notes in three batches and moves the status once per batch", async () => {
    const { deps, statuses, batches, listed } = exportDeps(1201);
    await runTransferExport(deps);
    expect(batches.map((b) => b.length)).toEqual([500, 500, 201]);
    expect(batches.flat()).toEqual([...listed].sort());
    expect(statuses.filter((s) => s.startsWith("Checking"))).toEqual([
      "Checking Markdown resources (500 of 1201)...",
      "Checking Markdown resources (1000 of 1201)...",
      "Checking Markdown resources (1201 of 1201)...",
    ]);
    expect(preconditionsOf(deps)).toHaveLength(1201);
    expect(statuses.at(-1)).toMatch(/^Exported /);
  });

  it("asks for the next batch before it checks the one it has", async () => {
    const { deps } = exportDeps(1201);
    const events: string[] = [];
    const read = deps.readHeads;
    deps.readHeads = (paths) => {
      events.push(`read ${paths.length}`);
      return read(paths);
    };
    deps.setStatus = (text) => void (text.startsWith("Checking") && events.push(text.replace(/ \(.*/, ` ${/\d+/.exec(text)![0]}`)));
    await runTransferExport(deps);
    expect(events).toEqual([
      "read 500", "read 500", "Checking Markdown resources 500", "read 201", "Checking Markdown resources 1000", "Checking Markdown resources 1201",
    ]);
  });

  it("ends with the failed batch's message when the batch read ahead fails as well", async () => {
    const { deps, statuses } = exportDeps(1000, { [`${ROOT}/Note 00001.md`]: new Error("Access to the path was denied.") });
    const read = deps.readHeads;
    deps.readHeads = async (paths) => {
      if (paths[0] === `${ROOT}/Note 00500.md`) throw new Error("The second batch failed.");
      return read(paths);
    };
    await runTransferExport(deps);
    expect(statuses.at(-1)).toBe("Export failed: Access to the path was denied.");
    expect(deps.exportArchive).not.toHaveBeenCalled();
  });

  it("reads Markdown linked from a document in a later batch, and leaves out a file that is gone", async () => {
    const outside = "/Elsewhere/Linked.md";
    const { deps, batches, listed } = exportDeps(3, { [`${ROOT}/Note 00001.md`]: linking(outside), [`${ROOT}/Note 00002.md`]: null });
    await runTransferExport(deps);
    expect(batches).toEqual([listed, [outside]]);
    expect(preconditionsOf(deps).map((p) => p.sourcePath)).toEqual([`${ROOT}/Note 00000.md`, `${ROOT}/Note 00001.md`, outside]);
    const args = (deps.exportArchive as ReturnType<typeof vi.fn>).mock.calls[0]![0] as { standaloneMarkdownPaths: string[] };
    expect(args.standaloneMarkdownPaths).toEqual([outside]);
  });

  it("reads in batches only the notes the listing did not read, and exports exactly what reading them all gives", async () => {
    const outside = "/Elsewhere/Linked.md";
    const heads = { [`${ROOT}/Note 00001.md`]: linking(outside), [`${ROOT}/Note 00002.md`]: null, [`${ROOT}/Note 00900.md`]: linking(outside) };
    const all = exportDeps(1201, heads);
    await runTransferExport(all.deps);
    for (const [readWithListing, sizes] of [[700, [300, 201, 1]], [1201, [1]], [0, [500, 500, 201, 1]]] as const) {
      const run = exportDeps(1201, heads, {}, readWithListing);
      await runTransferExport(run.deps);
      expect(run.batches.map((b) => b.length)).toEqual(sizes);
      expect(run.batches.flat()).toEqual([...all.listed.slice(readWithListing), outside]);
      expect(run.statuses).toEqual(all.statuses);
      expect((run.deps.exportArchive as ReturnType<typeof vi.fn>).mock.calls).toEqual((all.deps.exportArchive as ReturnType<typeof vi.fn>).mock.calls);
    }
  });

  it.each([
    ["the listing", 2],
    ["a batch", 0],
  ])("ends with the failed read's message when %s answered it", async (_, readWithListing) => {
    const { deps, statuses } = exportDeps(2, { [`${ROOT}/Note 00001.md`]: new Error("Access to the path was denied.") }, {}, readWithListing);
    await runTransferExport(deps);
    expect(statuses.at(-1)).toBe("Export failed: Access to the path was denied.");
    expect(deps.exportArchive).not.toHaveBeenCalled();
  });

  it("ends with the first failed read's message and sends nothing to the core", async () => {
    const { deps, statuses } = exportDeps(2, { [`${ROOT}/Note 00001.md`]: new Error("Access to the path was denied.") });
    await runTransferExport(deps);
    expect(statuses.at(-1)).toBe("Export failed: Access to the path was denied.");
    expect(deps.showErrorToast).toHaveBeenCalledWith("Couldn't export Velmar. Your current library was not changed.");
    expect(deps.exportArchive).not.toHaveBeenCalled();
  });

  it.each([
    ["a count that is not a whole number", { documentCount: "2" }, "Export answer needs whole document and placeholder counts"],
    ["a byte count given as a number", { uncompressedBytes: 120 }, "Byte count must be an unsigned decimal string"],
    ["a signed byte count", { uncompressedBytes: "-1" }, "Byte count must be an unsigned decimal string"],
    ["no archive revision", { archiveRevision: "" }, "Archive revision is missing"],
  ])("counts an answer with %s as a failed export", async (_, patch, message) => {
    const { deps, statuses } = exportDeps(2, {}, { exportArchive: vi.fn(async () => ({ ...receipt(2), ...patch })) });
    await runTransferExport(deps);
    expect(statuses.at(-1)).toBe(`Export failed: ${message}`);
    expect(deps.showErrorToast).toHaveBeenCalledWith("Couldn't export Velmar. Your current library was not changed.");
  });

  // The page refuses a bundle as the core would, and names the path it refuses.
  it.each([
    ["a hidden folder named .app", "/Elsewhere/.app/Linked.md", "Exported 3 Markdown files."],
    ["a bundle spelled in capitals", "/Apps/Tool.APP/Linked.md", "Export failed: Cannot export a Markdown Resource from inside an application bundle: /Apps/Tool.APP/Linked.md"],
  ])("takes a note linked from inside %s as the core would", async (_, linked, status) => {
    const { deps, statuses } = exportDeps(2, { [`${ROOT}/Note 00001.md`]: linking(linked) });
    await runTransferExport(deps);
    expect(statuses.at(-1)?.slice(0, status.length)).toBe(status);
  });

  it("counts the documents the core reports it wrote", async () => {
    const { deps, statuses } = exportDeps(3, {}, { exportArchive: vi.fn(async () => receipt(2)) });
    await runTransferExport(deps);
    expect(statuses.at(-1)).toMatch(/^Exported 2 Markdown files\./);
  });
});

describe("the export command's input for a mixed library", () => {
  // Two roots (one given with a trailing slash, one nested Folder inside the
  // first), notes outside them named by the state, Resources that link
  // Markdown (read in a later batch, one gone), local files that stay behind,
  // a saved placeholder with its replacement, and a Windows-style link.
  const file = (url: string, id: string, title = "") => ({ id, type: "file", title, url, createdAt: "2026-03-01T10:00:00.000Z" });
  const resources = (...list: { id: string; type: string; title: string; url: string; createdAt: string }[]) =>
    `---\nresources:\n${list.map((r) => `  - id: ${r.id}\n    type: ${r.type}\n    title: '${r.title}'\n    url: '${r.url}'\n    createdAt: ${r.createdAt}\n`).join("")}---\n`;
  const state = JSON.stringify({
    schemaVersion: 2,
    data: {
      homeFolder: "/L",
      projectLayout: { ...LAYOUT, fileGroups: [{ id: "g1", name: "Nested", folderPath: "/L/Nested", projectId: null, filePaths: [], createdAt: "2026-03-01T10:00:00.000Z" }] },
      fileTree: [
        { name: "Second", path: "/Second/", type: "folder", children: [{ name: "s.md", path: "/Second/s.md", type: "file" }, { name: "k.mdlock", path: "/Second/k.mdlock", type: "file" }] },
      ],
      pinnedFiles: ["/Outside/pinned.md", "/Outside/picture.png"],
      activeFile: "/Elsewhere/Active.MARKDOWN",
      resourceGhosts: [
        { id: "resource:kept-from-before", documentPath: "/L/b.md", resourceId: "moved", originalPath: "/Old/moved.md", kind: "file", replacementPath: "/Outside/moved.md", reason: "excluded_from_transfer" },
      ],
    },
  });
  const heads: Record<string, string | null> = {
    "/L/a.md": resources(file("file:///Linked/far%20away.md", "r1", "Far"), file("/Docs/report.pdf", "r2"), { ...file("/Apps/Tool.app", "r3"), type: "app" }),
    "/L/b.md": resources(file("/Old/moved.md", "moved"), file("C:\\Users\\me\\win.md", "w1", "Win")),
    "/L/Nested/n.md": resources(file("/Gone/missing.md", "g1", "Missing"), { ...file("/Data/folder", "f1"), type: "folder" }, file("https://example.com/x.md", "web")),
    "/Linked/far away.md": resources(file("/L/a.md", "back")),
    "/Gone/missing.md": null,
  };
  const listings: Record<string, string[]> = { "/L": ["/L/a.md", "/L/b.md", "/L/Nested/n.md", "/L/z.markdown"], "/Second": ["/Second/s.md", "/Second/t.md"] };
  const read = (path: string) => (path in heads ? heads[path] === null ? null : { sourcePath: path, head: heads[path]!, revision: hash(path.length) } : { sourcePath: path, head: "", revision: hash(path.length) });

  it.each([0, 3, 6])("sends the same arguments and status lines with %i notes read by the listing", async (readWithListing) => {
    const statuses: string[] = [];
    const exportArchive = vi.fn(async (args: Record<string, unknown>) => receipt((args.documentPreconditions as unknown[]).length));
    let listedSoFar = 0;
    await runTransferExport({
      setStatus: (text) => statuses.push(text),
      pickDestination: async () => "/out/Library.velmar",
      makeDocumentsDurable: async () => undefined,
      makeStateDurable: async () => undefined,
      readAppState: async () => ({ text: state, revision: "state-rev" }),
      listMarkdown: async (root) => {
        const paths = listings[root]!;
        const heads = paths.slice(0, Math.max(0, readWithListing - listedSoFar)).map(read);
        listedSoFar += paths.length;
        return { paths, heads };
      },
      readHeads: async (paths) => paths.map(read),
      exportArchive,
      showErrorToast: vi.fn(),
    });
    expect(exportArchive).toHaveBeenCalledTimes(1);
    expect({ args: exportArchive.mock.calls[0]![0], statuses }).toMatchSnapshot();
  });
});

describe("the saved state decoded while it is written", () => {
  const stateOf = (home: string) => JSON.stringify({ schemaVersion: 2, data: { homeFolder: home, projectLayout: LAYOUT } });

  it.each<[string, string[], string]>([
    ["the text written is the text read", [stateOf("/L")], "/L"],
    ["a later save wrote another text", [stateOf("/Old"), stateOf("/L")], "/L"],
    ["the text read is not the one written", [stateOf("/Old")], "/L"],
    ["nothing was written", [], "/L"],
  ])("exports the state as read when %s", async (_, written, root) => {
    vi.useFakeTimers();
    try {
      const { deps } = exportDeps(2, {}, {
        makeStateDurable: async (whileWriting) => {
          for (const text of written) {
            whileWriting(text);
            await vi.advanceTimersByTimeAsync(0);
          }
        },
        readAppState: async () => ({ text: stateOf("/L"), revision: "state-rev" }),
      });
      await runTransferExport(deps);
      const args = (deps.exportArchive as ReturnType<typeof vi.fn>).mock.calls[0]![0] as { sourceRoots: { sourcePath: string }[]; portableAppStateText: string };
      expect(args.sourceRoots.map((r) => r.sourcePath)).toEqual([root]);
      expect(JSON.parse(args.portableAppStateText).data.homeFolder).toBe(root);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each<[string, boolean]>([
    ["decoded while written", true],
    ["decoded after", false],
  ])("sends a portable state without the saved Skool credentials when %s", async (_, early) => {
    const saved = JSON.stringify({
      schemaVersion: 2,
      skoolSecret: "envelope-secret",
      data: { homeFolder: "/L", skoolSession: { cookie: "data-cookie" }, skoolEnabled: false, projectLayout: { ...LAYOUT, skoolAuthToken: "layout-token" } },
    });
    vi.useFakeTimers();
    try {
      const { deps } = exportDeps(1, {}, {
        makeStateDurable: async (whileWriting) => {
          if (!early) return;
          whileWriting(saved);
          await vi.advanceTimersByTimeAsync(0);
        },
        readAppState: async () => ({ text: saved, revision: "state-rev" }),
      });
      await runTransferExport(deps);
      const args = (deps.exportArchive as ReturnType<typeof vi.fn>).mock.calls[0]![0] as { portableAppStateText: string };
      expect(args.portableAppStateText).not.toMatch(/secret|cookie|token/i);
      expect(JSON.parse(args.portableAppStateText).data.skoolEnabled).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it("leaves no decoding behind when the save fails", async () => {
    vi.useFakeTimers();
    try {
      const { deps, statuses } = exportDeps(2, {}, {
        makeStateDurable: async (whileWriting) => {
          whileWriting(stateOf("/L"));
          throw new Error("disk full");
        },
      });
      await runTransferExport(deps);
      expect(statuses.at(-1)).toBe("Export failed: disk full");
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the roots listed while the state is written", () => {
  const stateOf = (home: string) => JSON.stringify({ schemaVersion: 2, data: { homeFolder: home, projectLayout: LAYOUT } });
  function held() {
    let settle!: (error?: Error) => void;
    const promise = new Promise<void>((resolve, reject) => (settle = (error) => (error ? reject(error) : resolve())));
    return { promise, settle };
  }

  it.each<[string, { written: string[]; saved: string; saveFails?: string; listingFails?: string }, { lists: string[]; status: string; exported: string | null }]>([
    ["the write is the one saved", { written: ["/L"], saved: "/L" }, { lists: ["/L"], status: "Exported 2 Markdown files.", exported: "/L" }],
    ["a later save landed", { written: ["/Old", "/L"], saved: "/L" }, { lists: ["/Old", "/L"], status: "Exported 2 Markdown files.", exported: "/L" }],
    ["the save read is not the text written", { written: ["/Old"], saved: "/L" }, { lists: ["/Old", "/L"], status: "Exported 2 Markdown files.", exported: "/L" }],
    ["the save fails", { written: ["/L"], saved: "/L", saveFails: "disk full" }, { lists: ["/L"], status: "Export failed: disk full", exported: null }],
    ["the listing and then the save fail", { written: ["/L"], saved: "/L", saveFails: "disk full", listingFails: "denied" }, { lists: ["/L"], status: "Export failed: disk full", exported: null }],
    ["the listing fails and the save succeeds", { written: ["/L"], saved: "/L", listingFails: "denied" }, { lists: ["/L"], status: "Export failed: denied", exported: null }],
  ])("when %s", async (_, row, expected) => {
    vi.useFakeTimers();
    try {
      const documents = held();
      const save = held();
      const lists: string[] = [];
      const { deps, statuses } = exportDeps(2, {}, {
        makeDocumentsDurable: () => documents.promise,
        makeStateDurable: async (whileWriting) => {
          for (const home of row.written) {
            whileWriting(stateOf(home));
            await vi.advanceTimersByTimeAsync(0);
          }
          await save.promise;
        },
        readAppState: async () => ({ text: stateOf(row.saved), revision: "state-rev" }),
        listMarkdown: async (root) => {
          lists.push(root);
          if (row.listingFails) throw new Error(row.listingFails);
          return { paths: [`${root}/a.md`, `${root}/b.md`], heads: [] };
        },
      });
      const running = runTransferExport(deps);
      await vi.advanceTimersByTimeAsync(0);
      expect(lists).toEqual([]);
      documents.settle();
      await vi.advanceTimersByTimeAsync(0);
      // Each text written is listed before its save answers, and nothing is said meanwhile.
      expect(lists).toEqual(row.written);
      expect(statuses).toEqual(["Choose where to save the transfer archive...", "Saving the latest Markdown and settings..."]);
      save.settle(row.saveFails ? new Error(row.saveFails) : undefined);
      await running;
      expect(lists).toEqual(expected.lists);
      expect(statuses.at(-1)?.slice(0, expected.status.length)).toBe(expected.status);
      const calls = (deps.exportArchive as ReturnType<typeof vi.fn>).mock.calls as [{ sourceRoots: { sourcePath: string }[]; documentPreconditions: { sourcePath: string }[] }][];
      expect(calls.map(([args]) => args.sourceRoots.map((r) => r.sourcePath))).toEqual(expected.exported === null ? [] : [[expected.exported]]);
      if (expected.exported !== null) {
        expect(calls[0]![0].documentPreconditions.map((d) => d.sourcePath)).toEqual([`${expected.exported}/a.md`, `${expected.exported}/b.md`]);
        expect(statuses.filter((s) => s.startsWith("Finding"))).toEqual(["Finding Markdown files (1 of 1)..."]);
      }
    } finally {
      vi.useRealTimers();
    }
  });

  // Two roots, the first one's listing answering only once the export has
  // stopped: the second root is never listed, and nothing escapes the export.
  const twoRoots = (home: string) => JSON.stringify({ schemaVersion: 2, data: { homeFolder: home, fileTree: [{ type: "folder", name: "M", path: "/M", children: [] }], projectLayout: LAYOUT } });
  it.each<[string, { home: string; saveFails?: string; readFails?: string }, { lists: string[]; status: string }]>([
    ["the save fails", { home: "/L", saveFails: "disk full" }, { lists: ["/L"], status: "Export failed: disk full" }],
    ["the saved state cannot be read", { home: "/L", readFails: "The file is gone." }, { lists: ["/L"], status: "Export failed: The file is gone." }],
    ["a root is an application bundle", { home: "/Tools.app" }, { lists: [], status: "Export failed: Cannot export an application bundle as a Markdown library root: /Tools.app" }],
  ])("an export that stops when %s lists no further root", async (_, row, expected) => {
    vi.useFakeTimers();
    try {
      const save = held();
      const first = held();
      const lists: string[] = [];
      const { deps, statuses } = exportDeps(2, {}, {
        makeStateDurable: async (whileWriting) => {
          whileWriting(twoRoots(row.home));
          await save.promise;
        },
        readAppState: async () => {
          if (row.readFails) throw new Error(row.readFails);
          return { text: twoRoots(row.home), revision: "state-rev" };
        },
        listMarkdown: async (root) => {
          lists.push(root);
          if (lists.length === 1) await first.promise;
          return { paths: [`${root}/a.md`], heads: [] };
        },
      });
      const running = runTransferExport(deps);
      await vi.advanceTimersByTimeAsync(0);
      save.settle(row.saveFails ? new Error(row.saveFails) : undefined);
      await running;
      expect(statuses.at(-1)).toBe(expected.status);
      first.settle();
      await vi.advanceTimersByTimeAsync(0);
      expect(lists).toEqual(expected.lists);
      expect(deps.exportArchive).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});
