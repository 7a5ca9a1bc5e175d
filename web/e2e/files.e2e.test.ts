import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace, type AppHome } from "./app_session";

const sha256sum = (path: string) => execFileSync("sha256sum", [path], { encoding: "utf8" }).slice(0, 64);


describe("file commands in the running app", () => {
  let home: AppHome;
  let root: string;
  let outside: string;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    root = seedGrantedWorkspace(home, "velmar-files-");
    outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-outside-")));
    session = await AppSession.start(home.env);
  }, 90000);
  afterAll(async () => session?.quit());

  it("reads with the revision sha256sum gives and saves under a matching precondition", async () => {
    const path = join(root, "note.md");
    writeFileSync(path, "# Note\nfirst\n");
    const read = (await session.invoke("read_text_file_with_revision", { path })).ok as { text: string; revision: string };
    expect(read).toEqual({ text: "# Note\nfirst\n", revision: sha256sum(path) });

    const saved = await session.invoke("write_text_file_with_revision", {
      path,
      contents: "# Note\nsecond\n",
      precondition: { kind: "match", revision: read.revision },
    });
    const receipt = saved.ok as { revision: string; modifiedAt: string; entryToken: string };
    expect(receipt.revision).toBe(sha256sum(path));
    expect(readFileSync(path, "utf8")).toBe("# Note\nsecond\n");

    writeFileSync(path, "changed outside\n");
    const conflict = await session.invoke("write_text_file_with_revision", {
      path,
      contents: "mine\n",
      precondition: { kind: "match", revision: receipt.revision },
    });
    expect(conflict.err).toEqual({ code: "revision_conflict", path, currentRevision: sha256sum(path) });
    expect(readFileSync(path, "utf8")).toBe("changed outside\n");
  });

  it("carries a large text both ways as its own bytes, exactly", async () => {
    const path = join(root, "large.md");
    const text = '# Large "é" \\ 😀\t\u0001\u0000\n'.concat("x".repeat(100), "\n").repeat(3000);
    // The content types the bridge sends and receives by fetch for these two
    // commands, in order; the page's own calls may come in between. The read,
    // a small request, goes as a script message, its answer in the same form.
    await session.execute(
      `const send = window.fetch.bind(window);
       window.__types = [];
       window.__send = send;
       window.fetch = (url, init) => {
         if (!url.endsWith("_text_file_with_revision")) return send(url, init);
         window.__types.push(init.headers["Content-Type"]);
         return send(url, init).then((r) => { window.__types.push(r.headers.get("Content-Type")); return r; });
       };`,
    );
    try {
      const saved = await session.invoke("write_text_file_with_revision", {
        path,
        contents: text,
        precondition: { kind: "absent" },
      });
      expect((saved.ok as { revision: string }).revision).toBe(sha256sum(path));
      expect(readFileSync(path, "utf8")).toBe(text);
      const read = (await session.invoke("read_text_file_with_revision", { path })).ok as { text: string; revision: string };
      expect(read.text === text).toBe(true);
      expect(read.revision).toBe(sha256sum(path));
      const types: (string | null)[] = await session.execute("return window.__types;");
      expect(types.map((t) => t && t.split(";")[0])).toEqual(["application/vnd.velmar.text-and-header", null]);
    } finally {
      await session.execute("window.fetch = window.__send;");
    }
  });

  it("creates a file only once and refuses paths outside the grants", async () => {
    const path = join(root, "new.md");
    const created = await session.invoke("create_text_file_exclusive", { path, contents: "fresh" });
    expect((created.ok as { revision: string }).revision).toBe(sha256sum(path));
    const again = await session.invoke("create_text_file_exclusive", { path, contents: "other" });
    expect(again.err).toMatchObject({ code: "revision_conflict", currentRevision: sha256sum(path) });

    writeFileSync(join(outside, "secret.md"), "s");
    expect((await session.invoke("read_text_file_with_revision", { path: join(outside, "secret.md") })).err).toEqual({
      code: "access_denied",
      path: join(outside, "secret.md"),
    });
    // Only the page's own files in the configuration folder, never the grants.
    const grants = join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "native-grants.json");
    expect((await session.invoke("read_text_file_with_revision", { path: grants })).err).toMatchObject({ code: "access_denied" });
    expect(readdirSync(root).filter((n) => n.startsWith(".velmar-"))).toEqual([]);
  });

  it("lists a folder tree and renames and moves entries under entry tokens", async () => {
    const tree = join(root, "tree");
    mkdirSync(join(tree, "A"), { recursive: true });
    mkdirSync(join(tree, "Z"));
    writeFileSync(join(tree, "b.md"), "b");
    writeFileSync(join(tree, "a.md"), "a");
    writeFileSync(join(tree, ".hidden"), "h");
    const listed = (await session.invoke("read_directory_v2", { path: tree, includeHidden: false })).ok as {
      name: string;
      type: string;
      entryToken: string;
      children?: unknown[];
    }[];
    expect(listed.map((n) => [n.name, n.type])).toEqual([
      ["A", "folder"],
      ["Z", "folder"],
      ["a.md", "file"],
      ["b.md", "file"],
    ]);
    expect(listed[0].children).toEqual([]);

    const token = listed[2].entryToken;
    const renamed = await session.invoke("rename_entry_v2", { path: join(tree, "a.md"), newName: "c.md", expectedEntryToken: token });
    expect(renamed.ok).toEqual({ oldPath: join(tree, "a.md"), newPath: join(tree, "c.md"), entryToken: token });

    writeFileSync(join(tree, "c.md"), "changed");
    const stale = await session.invoke("move_entry_v2", {
      path: join(tree, "c.md"),
      destinationPath: join(tree, "A", "c.md"),
      expectedEntryToken: token,
    });
    expect(stale.err).toMatchObject({ code: "revision_conflict" });
    const moved = await session.invoke("move_entry_v2", { path: join(tree, "c.md"), destinationPath: join(tree, "A", "c.md") });
    expect(moved.ok).toMatchObject({ newPath: join(tree, "A", "c.md") });
    expect(readFileSync(join(tree, "A", "c.md"), "utf8")).toBe("changed");
    expect((await session.invoke("file_sizes_v1", { paths: [join(tree, "A", "c.md"), tree, join(outside, "secret.md")] })).ok).toEqual([
      7,
      null,
      null,
    ]);
  });
});
