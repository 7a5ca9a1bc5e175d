import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace, type AppHome } from "./app_session";

const sha256sum = (path: string) => execFileSync("sha256sum", [path], { encoding: "utf8" }).slice(0, 64);

interface ListedNode {
  name: string;
  path: string;
  type: string;
  children?: ListedNode[];
  entryToken?: string;
}

const strictUtf8 = new TextDecoder("utf-8", { fatal: true });
function utf8Name(bytes: Buffer): string | undefined {
  try {
    return strictUtf8.decode(bytes);
  } catch {
    return undefined;
  }
}

// The listing of `folder` as its JSON form holds it, read with Node: no
// hidden names, links or names that are not UTF-8, folders first, then by
// the names' bytes; keys in the answer's order, every token spelt "token".
function expectedListing(folder: string, shownAs: string): ListedNode[] {
  const entries = readdirSync(folder, { withFileTypes: true, encoding: "buffer" }).flatMap((e) => {
    const name = utf8Name(e.name);
    return name === undefined || name.startsWith(".") || e.isSymbolicLink() ? [] : [{ name, folder: e.isDirectory() }];
  });
  entries.sort((a, b) => Number(b.folder) - Number(a.folder) || Buffer.compare(Buffer.from(a.name), Buffer.from(b.name)));
  return entries.map((e) => {
    const path = `${shownAs}/${e.name}`;
    return e.folder
      ? { name: e.name, path, type: "folder", children: expectedListing(join(folder, e.name), path), entryToken: "token" }
      : { name: e.name, path, type: "file", entryToken: "token" };
  });
}

// The same listing with each token checked and spelt "token".
function withTokensChecked(nodes: ListedNode[]): ListedNode[] {
  return nodes.map((node) => {
    expect(node.entryToken).toMatch(/^[0-9a-f]{64}$/);
    const { children, ...rest } = node;
    return children ? { name: rest.name, path: rest.path, type: rest.type, children: withTokensChecked(children), entryToken: "token" } : { ...rest, entryToken: "token" };
  });
}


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

  it("hands the page a listing exactly as its JSON holds it: paths, key order, escapes, nesting, links, hidden and undecodable names, small or large", async () => {
    const tree = join(root, "packed");
    for (const folder of ["sub dir/deeper", "empty", "Zed"]) mkdirSync(join(tree, folder), { recursive: true });
    for (const file of ['quote"d.md', "back\\slash.md", "tab\t.md", "new\nline.md", "\u0001ctl.md", "été.md", "😀.md", "sub dir/in.md", "sub dir/deeper/x.md", ".hidden"])
      writeFileSync(join(tree, file), "x");
    symlinkSync(join(tree, "Zed"), join(tree, "link"));
    symlinkSync(join(tree, "gone"), join(tree, "dangling.md"));
    mkdirSync(join(tree, ".git", "objects"), { recursive: true });
    writeFileSync(join(tree, ".git", "objects", "x.md"), "x");
    // Names that are not UTF-8, a file's and a folder's with a note inside.
    const bytes = (...parts: (string | number[])[]) => Buffer.concat(parts.map((p) => (typeof p === "string" ? Buffer.from(p) : Buffer.from(p))));
    writeFileSync(bytes(tree, "/bad-", [0xff, 0xfe], ".md"), "x");
    mkdirSync(bytes(tree, "/Zed/half-", [0xc3]));
    writeFileSync(bytes(tree, "/Zed/half-", [0xc3], "/in.md"), "x");
    symlinkSync(tree, join(root, "packed-alias"));
    // Large enough that its answer, fetched, comes as a script call's argument.
    const large = join(root, "packed-large");
    for (let d = 0; d < 12; d++) {
      mkdirSync(join(large, `folder ${d}`, "inner"), { recursive: true });
      for (let f = 0; f < 100; f++) writeFileSync(join(large, `folder ${d}`, f % 2 ? "inner" : "", `note "${f}" é.md`), "x");
    }
    // The answer's type as each way brings it: a script message's reply
    // names it on its second line, a fetch's response in its header.
    await session.execute(
      `window.__types = [];
       const send = window.fetch.bind(window);
       const handler = window.webkit.messageHandlers.velmarInvoke;
       const post = handler.postMessage.bind(handler);
       window.__unwatch = () => { window.fetch = send; handler.postMessage = post; };
       window.fetch = (url, init) => send(url, init).then((r) => {
         if (url.endsWith("/read_directory_v2")) window.__types.push("fetch " + r.headers.get("Content-Type").split(";")[0]);
         return r;
       });
       handler.postMessage = (message) => post(message).then((reply) => {
         if (String(message).split("\\n")[1] === "read_directory_v2") window.__types.push("message " + String(reply).split("\\n")[1]);
         return reply;
       });`,
    );
    try {
      // A body of 64 KiB or more goes by fetch: the listing and its large
      // answer come whole whichever way the command went.
      for (const padding of [undefined, Array.from({ length: 20_000 }, () => "pad")])
        for (const [path, shown] of [[tree, tree], [join(root, "packed-alias"), tree], [large, large]] as const) {
          // Its text as the page writes it: the driver does not keep key order.
          const text: string = await session.executeAsync(
            `const [args, done] = arguments;
             window.__VELMAR_INTERNALS__.invoke("read_directory_v2", args).then((v) => done(JSON.stringify(v)), (e) => done(String(e)));`,
            { path, includeHidden: false, ...(padding ? { padding } : {}) },
          );
          expect(JSON.stringify(withTokensChecked(JSON.parse(text) as ListedNode[]))).toBe(JSON.stringify(expectedListing(shown, shown)));
        }
      const types: string[] = await session.execute("return window.__types;");
      expect(types).toEqual([
        // A message's reply carries even a large answer in one message.
        "message application/vnd.velmar.packed-listing",
        "message application/vnd.velmar.packed-listing",
        "message application/vnd.velmar.packed-listing",
        "fetch application/vnd.velmar.packed-listing",
        "fetch application/vnd.velmar.packed-listing",
        "fetch application/vnd.velmar.script-answer",
      ]);
    } finally {
      await session.execute("window.__unwatch();");
    }
  });
});
