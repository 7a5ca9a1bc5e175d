// @vitest-environment node
// The archive tools over the core's own answers: the fake core below answers
// with the fields the native archive commands write.
import { describe, expect, it } from "vitest";
import { resourceArchiveClient } from "../../../src/app/automation/resourceArchiveClient";
import type { NativeClient } from "../../../src/platform/native";
import { toolExecutor } from "../../../src/stores/automation";
import type { Resource } from "../../../src/model/documents";
import { FakeWorkspace } from "../../stores/automation/fakeService";

const DOC = "/home/me/Velmar/Plan.md";
const FOLDER = "/home/me/Velmar/Plan Resources";
const ARCHIVE = `${FOLDER}/Archive/2026-03-04 0915 Archive.zip`;
const MODIFIED = Date.UTC(2026, 2, 4, 9, 15);

function core(kept: string[] = []) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    resource_archive_inventory_v1: () => [{
      documentPath: DOC, folder: FOLDER, archiveBytes: 10, filesTruncated: false,
      archives: [{ path: ARCHIVE, name: "2026-03-04 0915 Archive.zip", bytes: 10, modifiedMs: MODIFIED }],
      files: [{ path: `${FOLDER}/logo.png`, relativePath: "logo.png", bytes: 5 }],
    }],
    resource_archive_create_v1: (args) => ({
      archivePath: ARCHIVE, archiveBytes: 10,
      files: (args.paths as string[]).map((path) => ({ path, entry: path.slice(FOLDER.length + 1), bytes: 5, token: "t1" })),
    }),
    resource_archive_remove_sources_v1: (args) => ({ removed: (args.files as { path: string }[]).map((f) => f.path).filter((p) => !kept.includes(p)), kept }),
    resource_archive_delete_v1: () => 1,
  };
  const client = {
    invoke: async (command: string, args: Record<string, unknown>) => (calls.push({ command, args }), answers[command]!(args)),
  } as unknown as NativeClient;
  return { client, calls };
}

const logo: Resource = { id: "f", type: "file", title: "Logo", url: `${FOLDER}/logo.png`, createdAt: new Date(MODIFIED) };

describe("resource archive tools over the core's answers", () => {
  it("lists the Resources folder with its files and archives", async () => {
    const workspace = new FakeWorkspace();
    const doc = workspace.put(DOC, "", { resources: [logo] });
    const { client } = core();
    const answer = await toolExecutor(workspace.service(resourceArchiveClient(client))).execute("velmar_list_resource_folder", { path: DOC });
    expect(answer).toEqual({
      path: DOC, version: doc.version, folder: FOLDER,
      files: [{ path: "logo.png", bytes: 5, resourceIds: ["f"] }],
      archives: [{ name: "2026-03-04 0915 Archive.zip", bytes: 10, modifiedAt: "2026-03-04T09:15:00.000Z" }],
    });
  });

  it("archives a file resource, answers with the archive and names the files the core kept", async () => {
    const workspace = new FakeWorkspace();
    const doc = workspace.put(DOC, "", { resources: [logo] });
    const { client, calls } = core([`${FOLDER}/logo.png`]);
    const answer = await toolExecutor(workspace.service(resourceArchiveClient(client))).execute(
      "velmar_archive_resources", { path: DOC, expectedVersion: doc.version, resourceIds: ["f"] },
    );
    expect(answer).toEqual(expect.objectContaining({
      removedResourceIds: ["f"],
      archive: { path: ARCHIVE, bytes: 10, files: [{ path: "logo.png", bytes: 5 }] },
      keptFiles: ["logo.png"],
      note: "These files changed after they were archived, so the originals were kept.",
    }));
    // The core checks each file's token before removing it.
    expect(calls.find((c) => c.command === "resource_archive_remove_sources_v1")!.args.files).toEqual([
      { path: `${FOLDER}/logo.png`, entry: "logo.png", bytes: 5, token: "t1" },
    ]);
  });

  it("discards the archive it made by its path when the document change fails", async () => {
    const workspace = new FakeWorkspace();
    const doc = workspace.put(DOC, "", { resources: [logo] });
    const { client, calls } = core();
    const service = workspace.service({
      ...resourceArchiveClient(client),
      mutateDocument: async () => { throw Object.assign(new Error("busy"), { code: "document_busy" }); },
    });
    await expect(toolExecutor(service).execute("velmar_archive_resources", { path: DOC, expectedVersion: doc.version, resourceIds: ["f"] }))
      .rejects.toMatchObject({ code: "document_busy" });
    expect(calls.at(-1)).toEqual({ command: "resource_archive_delete_v1", args: { documentPath: DOC, archivePaths: [ARCHIVE] } });
  });
});
