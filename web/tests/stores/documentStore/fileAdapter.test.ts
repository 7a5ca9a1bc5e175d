import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { nativeDocumentFileAdapter } from "../../../src/stores/documentStore";
import { CHANGE_SAVE_MIN_CHARS } from "../../../src/stores/documentStore/fileAdapter";
import { NativeClient } from "../../../src/platform/native";
import { FakeShell, removeShell } from "../../platform/fakeShell";

let shell: FakeShell;
let client: NativeClient;
beforeEach(() => {
  shell = new FakeShell().install();
  client = new NativeClient();
});
afterEach(() => removeShell());

const callsTo = (name: string) => shell.calls.filter((call) => call.name === name).map((call) => call.args);

describe("the native file adapter", () => {
  it("writes with a match precondition and creates locked files through the locked-file command", async () => {
    shell.answers.set("write_text_file_with_revision", () => ({ revision: "r2" }));
    shell.answers.set("locked_file_create_exclusive", () => ({ revision: "l1" }));
    const adapter = nativeDocumentFileAdapter(client);
    expect(await adapter.write("/lib/a.md", "text", "r1")).toBe("r2");
    expect(callsTo("write_text_file_with_revision")).toEqual([{ path: "/lib/a.md", contents: "text", precondition: { kind: "match", revision: "r1" } }]);
    expect(await adapter.createExclusive("/lib/secret.mdlock", "x")).toBe("l1");
    expect(callsTo("locked_file_create_exclusive")).toEqual([{ path: "/lib/secret.mdlock", contents: "x" }]);
  });

  describe("a long text's save", () => {
    const base = "words ".repeat(CHANGE_SAVE_MIN_CHARS / 6 + 1);
    const typed = `${base.slice(0, 5000)}x${base.slice(5000)}`;
    const patchOf = (path: string, revision: string) => ({ path, revision, baseLength: base.length, from: 5000, to: 5000, insert: "x" });

    it.each([
      ["sends only the changed stretch of a long text", "/lib/a.md", typed, base, ["patch"]],
      ["sends a short text whole", "/lib/a.md", "short", "shorter", ["whole"]],
      ["sends a long text whole when the file's text is not known", "/lib/a.md", typed, undefined, ["whole"]],
      ["sends a locked file's text whole", "/lib/a.mdlock", typed, base, ["locked"]],
    ] as const)("%s", async (_name, path, contents, known, sent) => {
      shell.answers.set("patch_text_file_with_revision", () => ({ revision: "r2" }));
      shell.answers.set("write_text_file_with_revision", () => ({ revision: "r2" }));
      shell.answers.set("locked_file_write", () => ({ revision: "r2" }));
      expect(await nativeDocumentFileAdapter(client).write(path, contents, "r1", known)).toBe("r2");
      const calls = shell.calls.filter((call) => call.name.includes("write") || call.name.includes("patch"));
      expect(calls.map((call) => ({ patch_text_file_with_revision: "patch", write_text_file_with_revision: "whole", locked_file_write: "locked" })[call.name as "locked_file_write"])).toEqual(sent);
      if (sent[0] === "patch") expect(calls[0]!.args).toEqual(patchOf(path, "r1"));
      expect(client.revisions.get(path)).toBe("r2");
    });

    it("sends the whole text when the file's bytes are not the text the change was made to", async () => {
      shell.fail("patch_text_file_with_revision", { code: "invalid_argument", message: "The text on disk is not the one the change was made to" });
      shell.answers.set("write_text_file_with_revision", () => ({ revision: "r2" }));
      expect(await nativeDocumentFileAdapter(client).write("/lib/a.md", typed, "r1", base)).toBe("r2");
      expect(callsTo("write_text_file_with_revision")).toEqual([{ path: "/lib/a.md", contents: typed, precondition: { kind: "match", revision: "r1" } }]);
    });

    it("reports a file changed elsewhere as the whole save would, sending nothing more", async () => {
      shell.fail("patch_text_file_with_revision", { code: "revision_conflict", path: "/lib/a.md", currentRevision: "r9" });
      await expect(nativeDocumentFileAdapter(client).write("/lib/a.md", typed, "r1", base)).rejects.toMatchObject({ code: "revision_conflict", currentRevision: "r9" });
      expect(callsTo("write_text_file_with_revision")).toEqual([]);
    });
  });

  it("renames inside the parent folder and moves the cached revision along", async () => {
    shell.answers.set("rename_entry_v2", () => ({ newPath: "/lib/b.md", entryToken: "t2" }));
    client.revisions.set("/lib/a.md", "r1");
    await nativeDocumentFileAdapter(client).rename("/lib/a.md", "/lib/b.md", "t1");
    expect(callsTo("rename_entry_v2")).toEqual([{ path: "/lib/a.md", newName: "b.md", expectedEntryToken: "t1" }]);
    expect([client.revisions.get("/lib/b.md"), client.entryTokens.get("/lib/b.md")]).toEqual(["r1", "t2"]);
  });

  it.each([
    ["/lib/a.md", "/other/a.md", "Document rename must stay inside its current parent folder."],
    ["a.md", "b.md", "Document path must have a parent and file name: a.md"],
  ])("refuses %s -> %s", async (from, to, message) => {
    await expect(nativeDocumentFileAdapter(client).rename(from, to)).rejects.toMatchObject({ code: "invalid_path", message });
    expect(callsTo("rename_entry_v2")).toEqual([]);
  });

  it("maps a failed create to the native error", async () => {
    shell.fail("create_text_file_exclusive", { code: "already_exists", message: "exists" });
    await expect(nativeDocumentFileAdapter(client).createExclusive("/lib/a.md", "x")).rejects.toMatchObject({ code: "already_exists" });
  });
});
