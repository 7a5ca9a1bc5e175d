import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { nativeDocumentFileAdapter } from "../../../src/stores/documentStore";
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
