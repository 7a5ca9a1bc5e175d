import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { lockedFilesClient, NativeClient, NativeClientError } from "../../../src/platform/native";
import { FakeShell, removeShell } from "../fakeShell";

let shell: FakeShell;
let client: NativeClient;
beforeEach(() => {
  shell = new FakeShell().install();
  client = new NativeClient();
});
afterEach(() => {
  removeShell();
  vi.useRealTimers();
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const callsTo = (name: string) => shell.calls.filter((c) => c.name === name).map((c) => c.args);

describe("text reads and writes", () => {
  it("writes a never-read missing file with the absent precondition", async () => {
    shell.fail("read_text_file_with_revision", { code: "not_found", message: "gone" });
    shell.answers.set("write_text_file_with_revision", () => ({ revision: "r1", modifiedAt: 1, entryToken: "t1" }));
    await client.writeTextFile("/d/new.md", "hi");
    expect(callsTo("write_text_file_with_revision")).toEqual([{ path: "/d/new.md", contents: "hi", precondition: { kind: "absent" } }]);
    expect(client.revisions.get("/d/new.md")).toBe("r1");
    expect(client.entryTokens.get("/d/new.md")).toBe("t1");
  });

  it("reads an existing never-read file once to learn its revision, then writes with it", async () => {
    shell.answers.set("read_text_file_with_revision", () => ({ text: "old", revision: "r7" }));
    shell.answers.set("write_text_file_with_revision", () => ({ revision: "r8" }));
    await client.writeTextFile("/d/a.md", "new");
    await client.writeTextFile("/d/a.md", "newer");
    expect(callsTo("read_text_file_with_revision")).toHaveLength(1);
    expect(callsTo("write_text_file_with_revision").map((a) => a.precondition)).toEqual([
      { kind: "match", revision: "r7" },
      { kind: "match", revision: "r8" },
    ]);
  });

  it("throws a read failure other than missing without writing", async () => {
    shell.fail("read_text_file_with_revision", "Permission denied");
    await expect(client.writeTextFile("/d/a.md", "x")).rejects.toMatchObject({ code: "access_denied", operation: "read" });
    expect(callsTo("write_text_file_with_revision")).toEqual([]);
  });

  it("leaves every cache alone when a write conflicts", async () => {
    client.rememberTextRevision("/d/a.md", "r1");
    shell.fail("write_text_file_with_revision", { code: "revision_conflict", message: "changed", currentRevision: "r2" });
    const failure = client.writeTextFile("/d/a.md", "x");
    await expect(failure).rejects.toBeInstanceOf(NativeClientError);
    await expect(failure).rejects.toMatchObject({ code: "revision_conflict", currentRevision: "r2" });
    expect(client.revisions.get("/d/a.md")).toBe("r1");
    expect(callsTo("write_text_file_with_revision")).toHaveLength(1);
  });

  it.each([
    ["a read without a revision", "read_text_file_with_revision", { text: "x" }, () => client.readTextFile("/d/a.md"), "Native read returned an invalid snapshot."],
    ["a revision answer without a revision", "read_text_file_revision", { text: "x" }, () => client.readTextRevision("/d/a.md"), "Native read returned an invalid revision."],
    ["a write receipt without a revision", "write_text_file_with_revision", { ok: true }, () => client.writeTextSnapshot("/d/a.md", "x", { kind: "absent" }),
      "Native write returned an invalid receipt."],
  ])("treats %s as a failure and caches nothing", async (_, command, answer, call, message) => {
    shell.answers.set(command, () => answer);
    await expect(call()).rejects.toMatchObject({ code: "unknown", message });
    expect(client.revisions.size + client.recentWrites.size).toBe(0);
  });

  it("reads a revision alone, for plain and locked files, without noting it as known", async () => {
    shell.answers.set("read_text_file_revision", (args) => ({ revision: `rev of ${(args as { path: string }).path}` }));
    expect(await client.readTextRevision("/d/a.md")).toBe("rev of /d/a.md");
    expect(await client.readTextRevision("/d/s.mdlock")).toBe("rev of /d/s.mdlock");
    expect(callsTo("read_text_file_revision")).toEqual([{ path: "/d/a.md" }, { path: "/d/s.mdlock" }]);
    expect(shell.calls.map((c) => c.name)).toEqual(["read_text_file_revision", "read_text_file_revision"]);
    expect(client.revisions.size).toBe(0);
    shell.fail("read_text_file_revision", { code: "not_found", message: "gone" });
    await expect(client.readTextRevision("/d/gone.md")).rejects.toMatchObject({ code: "missing" });
  });

  it("uses the locked-file commands for .mdlock paths in any case", async () => {
    shell.answers.set("locked_file_read", () => ({ text: "s", revision: "L1" }));
    shell.answers.set("locked_file_write", () => ({ revision: "L2" }));
    shell.answers.set("locked_file_create_exclusive", () => ({ revision: "L3" }));
    expect(await client.readTextFile("/d/P.MDLOCK")).toBe("s");
    await client.writeTextFile("/d/P.MDLOCK", "t");
    await client.createTextFileExclusive("/d/Q.mdlock", "u");
    expect(shell.calls.map((c) => c.name)).toEqual(["locked_file_read", "locked_file_write", "locked_file_create_exclusive"]);
    expect(callsTo("locked_file_write")[0]?.precondition).toEqual({ kind: "match", revision: "L1" });
  });

  it("marks the page's own writes as recent for two seconds", async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    shell.answers.set("create_text_file_exclusive", () => ({ revision: "r1" }));
    await client.createTextFileExclusive("/d/a.md", "x");
    vi.setSystemTime(1_001_900);
    expect(client.isRecentWrite("/d/a.md")).toBe(true);
    vi.setSystemTime(1_002_100);
    expect(client.isRecentWrite("/d/a.md")).toBe(false);
    expect(client.recentWrites.has("/d/a.md")).toBe(false);
  });

  it("throws exclusive-create failures unmapped", async () => {
    const error = { code: "already_exists", message: "exists" };
    shell.fail("create_text_file_exclusive", error);
    await expect(client.createTextFileExclusive("/d/a.md", "x")).rejects.toBe(error);
  });
});

describe("entry tokens and renames", () => {
  it("gives a folder's listing as the folder with its entries as children, as the core answers it", async () => {
    shell.answers.set("read_directory_v2", () => [
      { name: "b", path: "/lib/b", type: "folder", entryToken: "tb", children: [{ name: "x.md", path: "/lib/b/x.md", type: "file", entryToken: "tx" }] },
      { name: "y.md", path: "/lib/y.md", type: "file", entryToken: "ty" },
    ]);
    const tree = await client.readDirectory("/lib");
    expect(tree).toMatchObject({ name: "lib", path: "/lib", type: "folder" });
    expect(tree.children?.map((child) => child.path)).toEqual(["/lib/b", "/lib/y.md"]);
    expect(client.entryTokens.get("/lib/b/x.md")).toBe("tx");
  });

  it("sends a listed entry's token on rename and moves all three caches with the folder", async () => {
    shell.answers.set("read_directory_v2", () => ({
      name: "a", path: "/a", type: "directory", entryToken: "ta",
      children: [{ name: "b", path: "/a/b", type: "directory", entryToken: "tb", children: [{ name: "x.md", path: "/a/b/x.md", type: "file", entryToken: "tx" }] }],
    }));
    shell.answers.set("rename_entry_v2", () => ({ newPath: "/a/c", entryToken: "tc" }));
    await client.readDirectory("/a");
    client.rememberTextRevision("/a/b/x.md", "r1");
    client.rememberTextRevision("/a/bc.md", "r9");

    await client.renameEntry("/a/b", "c");

    expect(callsTo("read_directory_v2")).toEqual([{ path: "/a", includeHidden: false }]);
    expect(callsTo("rename_entry_v2")).toEqual([{ path: "/a/b", newName: "c", expectedEntryToken: "tb" }]);
    expect(client.revisions.get("/a/c/x.md")).toBe("r1");
    expect(client.entryTokens.get("/a/c/x.md")).toBe("tx");
    expect(client.isRecentWrite("/a/c/x.md")).toBe(true);
    expect(client.entryTokens.get("/a/c")).toBe("tc");
    expect(client.revisions.get("/a/bc.md")).toBe("r9");
    expect(client.revisions.has("/a/b/x.md")).toBe(false);
  });

  it("moves what it remembers under several folders in one pass, each path with the longest move holding it", () => {
    for (const path of ["/l/A", "/l/A/x.md", "/l/A/y.md", "/l/AB/y.md", "/l/B/z.md", "/l/C.md"]) client.rememberTextRevision(path, `r ${path}`);
    client.remapPaths([
      { fromPath: "/l/A", toPath: "/l/P/A" },
      { fromPath: "/l/B/", toPath: "/l/Q/B" },
      { fromPath: "/l/A/x.md", toPath: "/l/x.md" },
    ]);
    expect(Object.fromEntries(client.revisions)).toEqual({
      "/l/P/A": "r /l/A", "/l/x.md": "r /l/A/x.md", "/l/P/A/y.md": "r /l/A/y.md", "/l/AB/y.md": "r /l/AB/y.md", "/l/Q/B/z.md": "r /l/B/z.md", "/l/C.md": "r /l/C.md",
    });
  });

  it.each<[string, (client: NativeClient) => void, Record<string, string>]>([
    ["nothing changed meanwhile", () => undefined, { "/l/P/A/x.md": "r1", "/l/P/A/y.md": "r2", "/l/C.md": "r3" }],
    ["a path under a move was remembered meanwhile", (c) => c.rememberTextRevision("/l/A/z.md", "r4"), { "/l/P/A/x.md": "r1", "/l/P/A/y.md": "r2", "/l/C.md": "r3", "/l/P/A/z.md": "r4" }],
    ["a moved path was forgotten meanwhile", (c) => c.forgetPath("/l/A/y.md"), { "/l/P/A/x.md": "r1", "/l/C.md": "r3" }],
    ["a moved path was written again meanwhile", (c) => c.rememberTextRevision("/l/A/x.md", "r5"), { "/l/P/A/x.md": "r5", "/l/P/A/y.md": "r2", "/l/C.md": "r3" }],
  ])("makes a remap worked out earlier as what it remembers stands when it is made: %s", (_, meanwhile, expected) => {
    client.rememberTextRevision("/l/A/x.md", "r1");
    client.rememberTextRevision("/l/A/y.md", "r2");
    client.rememberTextRevision("/l/C.md", "r3");
    const remap = client.planRemap([{ fromPath: "/l/A", toPath: "/l/P/A" }]);
    meanwhile(client);
    expect(client.revisions.has("/l/P/A/x.md"), "nothing moves before the remap is made").toBe(false);
    remap();
    expect(Object.fromEntries(client.revisions)).toEqual(expected);
  });

  it.each([
    ["the fallback token", "fb", "fb"],
    ["null", undefined, null],
  ])("moves an unknown entry with %s as the expected token", async (_, fallback, expected) => {
    shell.answers.set("move_entry_v2", () => ({ newPath: "/b/x.md" }));
    await client.moveEntry("/a/x.md", "/b/x.md", fallback);
    expect(callsTo("move_entry_v2")).toEqual([{ path: "/a/x.md", destinationPath: "/b/x.md", expectedEntryToken: expected }]);
  });

  it("caches layout results: new entries, deleted paths and relocated files", async () => {
    shell.answers.set("create_group_directory_v2", () => ({ entry: { newPath: "/p/G", entryToken: "tg" } }));
    shell.answers.set("delete_project_directory_v2", () => ({ project: { deletedPath: "/p/old.md" } }));
    shell.answers.set("relocate_file_with_app_state_v1", () => ({ oldPath: "/p/a.md", newPath: "/q/a.md", entryToken: "tq" }));
    client.rememberTextRevision("/p/old.md", "r0");
    client.rememberTextRevision("/p/a.md", "r1");
    await client.createGroupDirectoryV2({} as never);
    await client.deleteProjectDirectoryV2({} as never);
    await client.relocateFileWithAppStateV1({} as never);
    expect(client.entryTokens.get("/p/G")).toBe("tg");
    expect(client.revisions.has("/p/old.md")).toBe(false);
    expect(client.isRecentWrite("/p/old.md")).toBe(true);
    expect(client.revisions.get("/q/a.md")).toBe("r1");
    expect(client.entryTokens.get("/q/a.md")).toBe("tq");
  });
});

describe("answers with shapes of their own", () => {
  it.each([
    [["/a.md"], { paths: ["/a.md"], dropped: 0 }],
    [{ paths: ["/b.md"], dropped: 2 }, { paths: ["/b.md"], dropped: 2 }],
    [{ paths: "x", dropped: "2" }, { paths: [], dropped: 0 }],
    [["/a.md", 7, null, "", "/b.md"], { paths: ["/a.md", "/b.md"], dropped: 0 }],
    [{ paths: [{ path: "/c.md" }, "/d.md"], dropped: 1 }, { paths: ["/d.md"], dropped: 1 }],
  ])("takePendingOpenPaths reads %j", async (answer, expected) => {
    shell.answers.set("take_pending_open_paths", () => answer);
    expect(await client.takePendingOpenPaths()).toEqual(expected);
  });

  it.each([
    ["/L/Plan Resources", true],
    [null, false],
    ["", false],
  ])("hasManagedResourceFolder reads the core's answer %j", async (answer, expected) => {
    shell.answers.set("managed_resource_folder", () => answer);
    expect(await client.hasManagedResourceFolder("/L/Plan.md")).toBe(expected);
  });

  it("asks the transfer inventory for the documents that may hold a path, or for all of them", async () => {
    const asked: unknown[] = [];
    shell.answers.set("list_transfer_markdown_inventory_v1", (args: unknown) => (asked.push(args), ["/r/a.md"]));
    await client.listTransferMarkdownInventory("/r", ["/r/A -- Folder"]);
    await client.listTransferMarkdownInventory("/r");
    expect(asked).toEqual([{ rootPath: "/r", mentioning: ["/r/A -- Folder"] }, { rootPath: "/r" }]);
  });

  it("refuses a transfer inventory that is not a list of paths", async () => {
    shell.answers.set("list_transfer_markdown_inventory_v1", () => ["/a.md", 3]);
    await expect(client.listTransferMarkdownInventory("/r")).rejects.toMatchObject({
      message: "Native transfer inventory returned an invalid path list.",
      operation: "list transfer Markdown",
    });
  });

  it("caches a transfer snapshot's revision under its source path and the asked path", async () => {
    shell.answers.set("read_transfer_markdown_snapshots_v1", () => [{ path: "/link/a.md", sourcePath: "/real/a.md", revision: "r3", text: "" }]);
    await client.readTransferMarkdownSnapshots(["/link/a.md"]);
    expect(client.revisions.get("/real/a.md")).toBe("r3");
    expect(client.revisions.get("/link/a.md")).toBe("r3");
  });

  it("reads transfer snapshots in batches, asking again after a short answer, each failure in its place", async () => {
    const paths = Array.from({ length: 2500 }, (_, i) => `/d/${i}.md`);
    const snapshot = (path: string) => ({ path, sourcePath: path, text: `# ${path}`, revision: `r${path}` });
    let calls = 0;
    shell.answers.set("read_transfer_markdown_snapshots_v1", (args) => {
      const asked = (args as { paths: string[] }).paths;
      // The second answer stops early, as the core does once its texts are large.
      const answered = calls++ === 1 ? asked.slice(0, 10) : asked;
      return answered.map((path) => (path === "/d/7.md" ? { path, error: { code: "not_found", path } } : snapshot(path)));
    });
    const read = await client.readTransferMarkdownSnapshots(paths);
    expect(callsTo("read_transfer_markdown_snapshots_v1").map((a) => [(a.paths as string[])[0], (a.paths as string[]).length])).toEqual([
      ["/d/0.md", 1000], ["/d/1000.md", 1000], ["/d/1010.md", 1000], ["/d/2010.md", 490],
    ]);
    expect(read).toHaveLength(2500);
    expect(read[7]).toMatchObject({ code: "missing", path: "/d/7.md" });
    expect(read[2499]).toEqual({ sourcePath: "/d/2499.md", text: "# /d/2499.md", revision: "r/d/2499.md" });
    expect(await client.readTransferMarkdownSnapshots([])).toEqual([]);
  });

  it("reads transfer heads from a line per note, a bare revision being a note without a block where it was asked for", async () => {
    const line = (entry: object) => `${JSON.stringify(entry)}\n`;
    shell.answers.set("read_transfer_markdown_heads_v1", () => ({
      lines:
        line({ sourcePath: "/a.md", head: "---\na: 1\n---\n", revision: "ra" }) +
        line({ sourcePath: "/real/b.md", revision: "rb" }) +
        line({ error: { code: "not_found", path: "/c.md" } }) +
        "rd\n",
    }));
    expect(await client.readTransferMarkdownHeads(["/a.md", "/link/b.md", "/c.md", "/d.md"])).toEqual([
      { sourcePath: "/a.md", head: "---\na: 1\n---\n", revision: "ra" },
      { sourcePath: "/real/b.md", head: "", revision: "rb" },
      expect.objectContaining({ code: "missing", path: "/c.md" }),
      { sourcePath: "/d.md", head: "", revision: "rd" },
    ]);
    expect(client.revisions.get("/link/b.md")).toBe("rb");
    expect(client.revisions.get("/d.md")).toBe("rd");
  });

  it("reads transfer heads in batches, asking again after a short answer", async () => {
    const paths = Array.from({ length: 1500 }, (_, i) => `/d/${i}.md`);
    let calls = 0;
    shell.answers.set("read_transfer_markdown_heads_v1", (args) => {
      const asked = (args as { paths: string[] }).paths;
      const answered = calls++ === 0 ? asked.slice(0, 10) : asked;
      return { lines: answered.map((path) => `r${path}\n`).join("") };
    });
    const read = await client.readTransferMarkdownHeads(paths);
    expect(callsTo("read_transfer_markdown_heads_v1").map((a) => (a.paths as string[]).length)).toEqual([1000, 1000, 490]);
    expect(read[1499]).toEqual({ sourcePath: "/d/1499.md", head: "", revision: "r/d/1499.md" });
  });

  // A fault of the list itself answers before any entry's, and remembers no revision.
  const headAnswers: Array<[string, unknown, "snapshot list" | "snapshot"]> = [
    ["no lines", { lines: "" }, "snapshot list"],
    ["not a text", { lines: ["ra"] }, "snapshot list"],
    ["no answer at all", null, "snapshot list"],
    ["more lines than paths", { lines: "ra\nrb\nrc\n" }, "snapshot list"],
    ["a line cut short", { lines: "ra\nrb" }, "snapshot list"],
    ["a line that is not JSON", { lines: "ra\n{sourcePath\n" }, "snapshot list"],
    ["a refused entry before a line cut short", { lines: '{"sourcePath":5,"revision":"r"}\nrb' }, "snapshot list"],
    ["a refused entry before a line that is not JSON", { lines: '{"revision":"r"}\n{x\n' }, "snapshot list"],
    ["a head that is not a text", { lines: 'ra\n{"sourcePath":"/b.md","head":5,"revision":"r"}\n' }, "snapshot"],
    ["a head that is null", { lines: '{"sourcePath":"/a.md","head":null,"revision":"r"}\n' }, "snapshot"],
    ["an entry without its revision", { lines: '{"sourcePath":"/a.md"}\n' }, "snapshot"],
    ["a revision that is not a text", { lines: '{"sourcePath":"/a.md","revision":7}\n' }, "snapshot"],
    ["an entry without its source path", { lines: '{"revision":"r"}\n' }, "snapshot"],
    ["a line that is JSON but no object", { lines: "ra\n{}\n" }, "snapshot"],
  ];

  it.each(headAnswers)("refuses a head batch with %s", async (_, answer, shape) => {
    shell.answers.set("read_transfer_markdown_heads_v1", () => answer);
    await expect(client.readTransferMarkdownHeads(["/a.md", "/b.md"])).rejects.toMatchObject({
      message: `Native transfer read returned an invalid ${shape}.`,
      operation: "read transfer Markdown",
    });
    if (shape === "snapshot list") expect(client.revisions.size).toBe(0);
  });

  it.each(headAnswers.filter(([what]) => what !== "no lines"))("refuses a listing with heads whose lines have %s", async (_, answer, shape) => {
    shell.answers.set("list_transfer_markdown_inventory_v1", () => ({ ...(answer as object), paths: ["/a.md", "/b.md"] }));
    await expect(client.listTransferMarkdownHeads("/r")).rejects.toMatchObject({ message: `Native transfer read returned an invalid ${shape}.` });
    if (shape === "snapshot list") expect(client.revisions.size).toBe(0);
  });

  it("answers a head entry's own error in its place, remembering the revisions around it", async () => {
    shell.answers.set("read_transfer_markdown_heads_v1", () => ({
      lines: `ra\n${JSON.stringify({ error: { code: "access_denied", path: "/b.md" }, sourcePath: "/b.md", revision: "rb" })}\n`,
    }));
    const [a, b] = await client.readTransferMarkdownHeads(["/a.md", "/b.md"]);
    expect(a).toEqual({ sourcePath: "/a.md", head: "", revision: "ra" });
    expect(b).toMatchObject({ code: "access_denied", path: "/b.md" });
    expect([...client.revisions]).toEqual([["/a.md", "ra"]]);
  });

  it("lists transfer Markdown with the heads read of its first notes, the rest left for batches", async () => {
    shell.answers.set("list_transfer_markdown_inventory_v1", () => ({
      paths: ["/r/a.md", "/r/b.md", "/r/c.md"],
      lines: `${JSON.stringify({ sourcePath: "/r/a.md", head: "---\na: 1\n---\n", revision: "ra" })}\nrb\n`,
    }));
    expect(await client.listTransferMarkdownHeads("/r")).toEqual({
      paths: ["/r/a.md", "/r/b.md", "/r/c.md"],
      heads: [{ sourcePath: "/r/a.md", head: "---\na: 1\n---\n", revision: "ra" }, { sourcePath: "/r/b.md", head: "", revision: "rb" }],
    });
    expect(shell.calls).toEqual([{ name: "list_transfer_markdown_inventory_v1", args: { rootPath: "/r", heads: true } }]);
    expect(client.revisions.get("/r/b.md")).toBe("rb");
    shell.answers.set("list_transfer_markdown_inventory_v1", () => ({ paths: [], lines: "" }));
    expect(await client.listTransferMarkdownHeads("/r")).toEqual({ paths: [], heads: [] });
  });

  it.each([
    ["a plain list", ["/r/a.md"], "Native transfer inventory returned an invalid path list."],
    ["a path that is not a text", { paths: ["/r/a.md", 3], lines: "" }, "Native transfer inventory returned an invalid path list."],
    ["no lines", { paths: ["/r/a.md"] }, "Native transfer read returned an invalid snapshot list."],
    ["more lines than paths", { paths: ["/r/a.md"], lines: "ra\nrb\n" }, "Native transfer read returned an invalid snapshot list."],
    ["a head that is not a text", { paths: ["/r/a.md"], lines: '{"sourcePath":"/r/a.md","head":5,"revision":"r"}\n' }, "Native transfer read returned an invalid snapshot."],
  ])("refuses a listing with heads that has %s", async (_, answer, message) => {
    shell.answers.set("list_transfer_markdown_inventory_v1", () => answer);
    await expect(client.listTransferMarkdownHeads("/r")).rejects.toMatchObject({ message });
  });

  it.each([
    ["no entries", []],
    ["more entries than paths", [{ path: "/a.md", sourcePath: "/a.md", text: "", revision: "r" }, { path: "/b.md" }]],
    ["an entry for another path", [{ path: "/b.md", sourcePath: "/b.md", text: "", revision: "r" }]],
    ["an entry without its text", [{ path: "/a.md", sourcePath: "/a.md", revision: "r" }]],
    ["not a list", { path: "/a.md" }],
  ])("refuses a snapshot batch with %s", async (_, answer) => {
    shell.answers.set("read_transfer_markdown_snapshots_v1", () => answer);
    await expect(client.readTransferMarkdownSnapshots(["/a.md"])).rejects.toMatchObject({ operation: "read transfer Markdown" });
  });

  it.each([
    ["pickLocalResourceGrant", () => client.pickLocalResourceGrant({ folder: "yes" as unknown as boolean }), "pick_local_resource_grant", { folder: false }],
    ["acceptResourceDrop", () => client.acceptResourceDrop(["/x"]), "accept_resource_drop", { paths: ["/x"] }],
    ["cloudRequest", () => client.cloudRequest("/docs", "GET", { a: 1 }), "cloud_request", { route: "/docs", method: "GET", params: { a: 1 }, body: null }],
    ["openLocalResource", () => client.openLocalResource("/x.mp3", true), "open_local_resource", { path: "/x.mp3", background: true }],
  ])("%s sends only the arguments it was given", async (_, call, command, args) => {
    await call();
    expect(shell.calls).toEqual([{ name: command, args }]);
  });
});

describe("locked-files client", () => {
  it.each([
    ["setup", () => lockedFilesClient.setup("1234"), "locked_files_setup", { pin: "1234" }, "set up locked files"],
    ["unlockWithPin", () => lockedFilesClient.unlockWithPin("1234"), "locked_files_unlock_with_pin", { pin: "1234" }, "unlock"],
    ["unlockWithOwnerAuth", () => lockedFilesClient.unlockWithOwnerAuth("Unlock files"), "locked_files_unlock_with_owner_auth", { reason: "Unlock files" }, "confirm with your password"],
    ["status", () => lockedFilesClient.status(), "locked_files_status", {}, "locked files"],
    ["lockNow", () => lockedFilesClient.lockNow(), "locked_files_lock_now", {}, "locked files"],
    ["touch", () => lockedFilesClient.touch(), "locked_files_touch", {}, "locked files"],
    ["changePin", () => lockedFilesClient.changePin("1234", "5678"), "locked_files_change_pin", { current: "1234", pin: "5678" }, "change PIN"],
    ["recoveryKey", () => lockedFilesClient.recoveryKey(), "locked_files_recovery_key", {}, "show recovery key"],
    ["importRecoveryKey", () => lockedFilesClient.importRecoveryKey("k", "1234"), "locked_files_import_recovery_key", { key: "k", pin: "1234" }, "import recovery key"],
    ["setAutoLock", () => lockedFilesClient.setAutoLock(5), "locked_files_set_auto_lock", { minutes: 5 }, "locked files"],
    ["lockFile", () => lockedFilesClient.lockFile("/a.md", "r1", "/a.mdlock"), "locked_file_lock", { path: "/a.md", expectedRevision: "r1", destination: "/a.mdlock" }, "lock file"],
    ["removeLock", () => lockedFilesClient.removeLock("/a.mdlock", "r1", "/a.md"), "locked_file_remove_lock", { path: "/a.mdlock", expectedRevision: "r1", destination: "/a.md" }, "remove lock"],
  ])("%s sends its arguments and names its operation in a mapped failure", async (_, call, command, args, operation) => {
    shell.fail(command, "permission denied");
    await expect(call()).rejects.toMatchObject({ code: "access_denied", message: "permission denied", operation });
    expect(callsTo(command)).toEqual([args]);
  });
});

describe("watch", () => {
  const watchEvents = () => [...shell.listeners.values()].filter((l) => l.event === "velmar-native-watch-event");

  it("subscribes before starting, passes only its own batches and stops once", async () => {
    const seen: unknown[] = [];
    const stop = await client.watch("/d", (e) => seen.push(e), { recursive: true });
    const start = callsTo("watch_paths_v2")[0]!;
    expect(shell.log.indexOf("plugin:event|listen")).toBeLessThan(shell.log.indexOf("watch_paths_v2"));
    expect(start).toMatchObject({ paths: ["/d"], recursive: true });

    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.emit("velmar-native-watch-event", { watchId: start.watchId, events: [{ kind: "modify" }, { kind: "remove" }] });
    shell.emit("velmar-native-watch-event", { watchId: "other", events: [{ kind: "x" }] });
    shell.emit("velmar-native-watch-event", { watchId: start.watchId, events: [] });
    shell.emit("velmar-native-watch-event", { watchId: start.watchId, error: { message: "overflow" } });
    // One call per batch, never one per change.
    expect(seen).toEqual([[{ kind: "modify" }, { kind: "remove" }]]);
    expect(error).toHaveBeenCalledWith("Native filesystem watcher error:", "overflow");

    stop();
    stop();
    shell.emit("velmar-native-watch-event", { watchId: start.watchId, events: [{ kind: "late" }] });
    await flush();
    expect(seen).toHaveLength(1);
    expect(callsTo("cancel_watch")).toEqual([{ watchId: start.watchId }]);
    expect(watchEvents()).toEqual([]);
  });

  it("removes its subscription and throws mapped when the watch cannot start", async () => {
    shell.fail("watch_paths_v2", { code: "limit_reached" });
    await expect(client.watch(["/a", "/b"], () => {})).rejects.toMatchObject({ code: "limit_reached" });
    expect(watchEvents()).toEqual([]);
  });

  it("cancels the watch and logs, not hides, a listener the shell cannot remove", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const stop = await client.watch("/d", () => {});
    shell.fail("plugin:event|unlisten", "listener gone");
    stop();
    await flush();
    expect(callsTo("cancel_watch")).toHaveLength(1);
    expect(error).toHaveBeenCalledWith("Failed to remove native event listener for velmar-native-watch-event.", "listener gone");

    error.mockClear();
    shell.fail("watch_paths_v2", { code: "limit_reached" });
    await expect(client.watch("/e", () => {})).rejects.toMatchObject({ code: "limit_reached" });
    await flush();
    expect(error).toHaveBeenCalledWith("Failed to remove native event listener for velmar-native-watch-event.", "listener gone");
  });
});

describe("window and drag-and-drop", () => {
  const closeRequest = () => shell.emit("velmar://close-requested", null, { kind: "Window", label: "main" });

  it.each([
    ["destroys the window unless the handler prevents it", false, 1],
    ["keeps the window when the handler prevents closing", true, 0],
  ])("%s", async (_, prevent, destroys) => {
    await client.currentWindow().onCloseRequested((event) => {
      if (prevent) event.preventDefault();
    });
    closeRequest();
    await flush();
    expect(callsTo("plugin:window|destroy")).toHaveLength(destroys);
  });

  it("logs a failing handler and stops handling once unsubscribed", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const handler = vi.fn(() => {
      throw new Error("save failed");
    });
    const stop = await client.currentWindow().onCloseRequested(handler);
    closeRequest();
    await flush();
    expect(error).toHaveBeenCalledWith("Native close-request handler failed:", expect.any(Error));
    await stop();
    closeRequest();
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("logs a close listener the shell cannot remove instead of rejecting the fire-and-forget stop", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const stop = await client.currentWindow().onCloseRequested(() => {});
    shell.fail("plugin:event|unlisten", "listener gone");
    await expect(stop()).resolves.toBeUndefined();
    await flush();
    expect(error).toHaveBeenCalledWith("Failed to remove native event listener for velmar://close-requested.", "listener gone");
  });

  it("says why the window is unavailable outside the shell", () => {
    removeShell();
    expect(() => client.currentWindow()).toThrow(/^Native window is unavailable: Native operations are unavailable/);
  });

  it("turns the four drag events into one stream and removes them once", async () => {
    const seen: unknown[] = [];
    const stop = await client.onDragDrop((e) => seen.push(e));
    const target = { kind: "Webview", label: "main" };
    shell.emit("velmar://drag-enter", { paths: ["/a.md"], position: { x: 1, y: 2 } }, target);
    shell.emit("velmar://drag-leave", null, target);
    expect(seen).toEqual([{ type: "enter", paths: ["/a.md"], position: { x: 1, y: 2 } }, { type: "leave" }]);
    const first = stop();
    expect(stop()).toBe(first);
    await first;
    expect(callsTo("plugin:event|unlisten")).toHaveLength(4);
  });
});
