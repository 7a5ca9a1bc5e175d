// The structured Canvas tools on the application's own walkthrough player,
// image generation on the core's job commands, and importing and reading
// Canvas images on the core's image commands, run through the executor.
import { beforeEach, describe, expect, it } from "vitest";

import { documentCodec } from "../../../src/model/documents";
import { toolExecutor, type AutomationWorkspaceService, type ExecuteOptions } from "../../../src/stores/automation";
import { NativeClientError } from "../../../src/platform/native";
import { DEFAULT_IMAGE_TITLE, IMAGE_INSTRUCTIONS, NOT_A_LOCAL_PNG, canvasImageAccess, canvasImageJobs } from "../../../src/stores/canvas";
import { DocumentStore } from "../../../src/stores/documentStore";
import { walkthrough } from "../../model/canvas/fixture";
import { MemoryFiles } from "../documentStore/memoryFiles";
import { FakeWorkspace } from "./fakeService";
import { failure } from "./failure";

const OWNER = "/lib/notes.md";
const DESIGN = "0b6f3c1e-4d2a-4f6b-9c3d-2e1f0a9b8c7d";
const JOB = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
const ASSET = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";


describe("structured Canvas inspection and simulation", () => {
  const run = (tool: string, args: object, design: { structured?: unknown } = { structured: walkthrough() }) =>
    toolExecutor(new FakeWorkspace().service({ readDesign: async () => ({ version: 2, fileVersion: "file-1", ...design }) }))
      .execute(tool, { ownerPath: OWNER, designId: DESIGN, expectedVersion: "file-1", ...args });

  it("reads out the step the player seeks to, in the state earlier cues leave", async () => {
    const result = await run("velmar_inspect_structured_canvas", { stepIndex: 1 }) as Record<string, unknown>;
    expect(result).toMatchObject({
      version: "file-1", scope: "authored-state", liveUserState: false, canvasId: "signup-tour", sceneId: "form", stepId: "press-send",
      stepIndex: 1, status: "idle", state: { name: "Ada", sent: false }, caption: "Now press Send yourself.", error: null, trace: [],
    });
    expect((result.targets as { id: string; visible: boolean }[]).map(({ id, visible }) => [id, visible]))
      .toEqual([["root", true], ["name", true], ["send", true], ["done", false], ["logo", true]]);
  });

  it("traces each target and action and stops at the first refusal", async () => {
    const result = await run("velmar_simulate_structured_canvas", {
      stepIndex: 1, targetIds: ["send"],
      actions: [{ kind: "input", targetId: "name", value: "Bob" }, { kind: "input", targetId: "name", value: 5 }, { kind: "activate", targetId: "send" }],
    }) as { trace: unknown[]; status: string };
    expect(result.trace).toEqual([
      { targetId: "send", state: { name: "Ada", sent: true }, error: null },
      { targetId: "name", state: { name: "Bob", sent: true }, error: null },
      { targetId: "name", state: { name: "Bob", sent: true }, error: "Cannot edit mock target: name" },
    ]);
    expect(result.status).toBe("error");
  });

  it.each([
    ["an outdated version", { expectedVersion: "file-0" }, { structured: walkthrough() }, { code: "stale_version", message: "Read the Canvas's current version before inspecting." }],
    ["an HTML creation", {}, {}, { code: "unsupported", message: "Choose a structured Canvas." }],
  ])("refuses %s", async (_name, args, design, refusal) => {
    expect(await failure(run("velmar_inspect_structured_canvas", args, design))).toEqual(refusal);
  });
});

describe("image generation jobs", () => {
  let files: MemoryFiles;
  let documents: DocumentStore;
  let calls: { command: string; args: Record<string, unknown> }[];
  let statuses: object[];
  let clock: number;
  let waits: number[];
  let origin: ExecuteOptions["origin"];

  beforeEach(async () => {
    files = new MemoryFiles();
    files.put(OWNER, "# Notes\n");
    documents = new DocumentStore(files, documentCodec);
    const ownerDocumentId = await documents.load(OWNER);
    const documentId = await documents.load(OWNER);
    calls = [];
    statuses = [];
    clock = 1_000;
    waits = [];
    origin = { requestId: "req-1", owner: { ownerDocumentId, documentId, conversationId: DESIGN, ownerPath: OWNER, conversationPath: "/lib/notes/Conversations/c.md" } };
  });

  function executor() {
    const client = {
      invoke: async (command: string, args: Record<string, unknown>) => {
        calls.push({ command, args });
        return command === "creator_generate_image" ? { id: args.jobId, state: "running", asset: null, error: null } : statuses.shift();
      },
    };
    const jobs = canvasImageJobs({
      client: client as never, documents, newId: () => JOB, now: () => clock,
      sleep: async (ms) => { waits.push(ms); clock += ms; },
    });
    const service: AutomationWorkspaceService = new FakeWorkspace().service({ generateImage: jobs.generateImage, imageJob: jobs.imageJob });
    return (tool: string, args: object) => toolExecutor(service).execute(tool, { ownerPath: OWNER, ...args }, { origin });
  }
  const running = { id: JOB, state: "running", asset: null, error: null };
  const completed = { id: JOB, state: "completed", asset: { id: ASSET, path: "/lib/notes/Images/a.png" }, error: null };
  const resources = () => documents.get(documents.findIdByPath(OWNER)!)!.metadata.resources;

  it("starts a job for the chat turn, then lists the finished image once under its title", async () => {
    const execute = executor();
    const started = await execute("velmar_generate_image", { title: "Fox", prompt: "A fox", referenceImageIds: [] });
    expect(started).toEqual({ ...running, instructions: IMAGE_INSTRUCTIONS });
    expect(calls[0]).toEqual({ command: "creator_generate_image", args: { owner: origin!.owner, requestId: "req-1", jobId: JOB, prompt: "A fox", referenceImageIds: [] } });

    statuses = [running, running, completed, completed];
    const done = await execute("velmar_get_image_job", { jobId: JOB });
    expect(done).toEqual({ ...completed, imageId: ASSET, canvasReference: `velmar-image:${ASSET}` });
    expect(waits).toEqual([500, 500]);
    expect(resources()).toMatchObject([{ id: `creator-image:${ASSET}`, type: "file", title: "Fox", url: "/lib/notes/Images/a.png" }]);
    expect(files.text(OWNER)).toContain("/lib/notes/Images/a.png");

    await execute("velmar_get_image_job", { jobId: JOB });
    expect(resources()).toHaveLength(1);
  });

  it("answers a job still running once its wait has passed, and names an untitled image by default", async () => {
    const execute = executor();
    statuses = [running, running, running, running];
    expect(await execute("velmar_get_image_job", { jobId: JOB, waitMs: 1_200 })).toEqual(running);
    expect(waits).toEqual([500, 500, 200]);
    statuses = [completed];
    await execute("velmar_get_image_job", { jobId: JOB, waitMs: 0 });
    expect(resources()).toMatchObject([{ title: DEFAULT_IMAGE_TITLE }]);
  });

  it.each([
    ["a call from no saved chat", () => { origin = undefined; }, "unsupported", "Image generation requires a saved Velmar AI chat. Image reading and Canvas inspection remain available."],
    ["a chat owned by another document", () => { origin!.owner = { ...origin!.owner, ownerPath: "/lib/other.md" }; }, "path_not_authorized", "Generate artwork beside the document that owns this chat."],
  ])("refuses %s before asking the core", async (_name, change, code, message) => {
    change();
    const execute = executor();
    for (const [tool, args] of [["velmar_generate_image", { title: "Fox", prompt: "A fox" }], ["velmar_get_image_job", { jobId: JOB }]] as const) {
      expect(await failure(execute(tool, args))).toEqual({ code, message });
    }
    expect(calls).toEqual([]);
  });
});

describe("importing and reading Canvas images", () => {
  const IMPORTED = "5d4c3b2a-1f0e-4d9c-8b7a-6f5e4d3c2b1a";
  const resource = (patch: object) => ({ id: "r1", type: "file", title: "Logo", url: "/lib/art/logo.png", createdAt: new Date(0), ...patch });
  let files: MemoryFiles;
  let documents: DocumentStore;
  let calls: { command: string; args: Record<string, unknown> }[];
  let coreRefusal: Error | null;

  async function withResources(...resources: object[]) {
    const id = await documents.load(OWNER);
    documents.updateMetadata(id, (metadata) => ({ ...metadata, resources: resources as never }));
    await documents.flush(id);
  }

  beforeEach(async () => {
    files = new MemoryFiles();
    files.put(OWNER, "# Notes\n");
    documents = new DocumentStore(files, documentCodec);
    calls = [];
    coreRefusal = null;
  });

  function execute(tool: string, args: object, operations: Partial<AutomationWorkspaceService> | null = null) {
    const client = {
      invoke: async (command: string, args: Record<string, unknown>) => {
        calls.push({ command, args });
        if (coreRefusal) throw coreRefusal;
        return command === "creator_import_image"
          ? { id: args.imageId, path: `/lib/notes/Images/${args.imageId as string}.png`, mimeType: "image/png" }
          : { mimeType: "image/png", data: "iVBORw0KGgo=" };
      },
    };
    const access = canvasImageAccess({ client: client as never, documents, newId: () => IMPORTED, now: () => 5_000 });
    const service = new FakeWorkspace().service(operations ?? { importImage: access.importImage, readImage: access.readImage });
    return toolExecutor(service).execute(tool, { ownerPath: OWNER, ...args });
  }
  const resources = () => documents.get(documents.findIdByPath(OWNER)!)!.metadata.resources;

  it.each([
    ["its title", "Logo", "Logo · Canvas reference"],
    ["a default title when it has none", " ", "Image · Canvas reference"],
  ])("imports a PNG resource through the core under a new id and lists it once with %s", async (_name, title, listedAs) => {
    await withResources(resource({ title }));
    const answer = await execute("velmar_import_image_resource", { resourceId: "r1" });
    const path = `/lib/notes/Images/${IMPORTED}.png`;
    expect(answer).toEqual({ id: IMPORTED, path, mimeType: "image/png", imageId: IMPORTED, canvasReference: `velmar-image:${IMPORTED}` });
    expect(calls).toEqual([{ command: "creator_import_image", args: { ownerPath: OWNER, sourcePath: "/lib/art/logo.png", imageId: IMPORTED } }]);
    expect(resources().map(({ id, type, title: named, url }) => ({ id, type, title: named, url }))).toEqual([
      { id: "r1", type: "file", title, url: "/lib/art/logo.png" },
      { id: `creator-image:${IMPORTED}`, type: "file", title: listedAs, url: path },
    ]);
    expect(files.text(OWNER)).toContain(path);
  });

  it.each([
    ["a resource the document lacks", resource({ id: "other" })],
    ["a resource in the trash", resource({ deleted: true, deletedAt: new Date(0) })],
    ["a web address", resource({ type: "website", url: "https://example.org/logo.png" })],
    ["a folder", resource({ type: "folder", url: "/lib/art.png" })],
    ["a relative path", resource({ url: "art/logo.png" })],
    ["a file of another kind", resource({ url: "/lib/art/logo.jpg" })],
  ])("refuses %s without asking the core", async (_name, listed) => {
    await withResources(listed);
    expect(await failure(execute("velmar_import_image_resource", { resourceId: "r1" }))).toEqual({ code: "unsupported", message: NOT_A_LOCAL_PNG });
    expect(calls).toEqual([]);
    expect(resources()).toHaveLength(1);
  });

  it("lists nothing when the core refuses the import", async () => {
    await withResources(resource({}));
    coreRefusal = new NativeClientError("invalid_argument", "Invalid PNG image");
    expect(await failure(execute("velmar_import_image_resource", { resourceId: "r1" }))).toEqual({ code: "invalid_argument", message: "Invalid PNG image" });
    expect(resources()).toHaveLength(1);
  });

  it("reads an image's bytes from the core", async () => {
    expect(await execute("velmar_read_image", { imageId: IMPORTED })).toEqual({ image: { mimeType: "image/png", data: "iVBORw0KGgo=" }, imageId: IMPORTED });
    expect(calls).toEqual([{ command: "creator_read_image", args: { ownerPath: OWNER, imageId: IMPORTED } }]);
  });

  it.each([
    ["velmar_import_image_resource", { resourceId: "r1" }, "Canvas image import is unavailable."],
    ["velmar_read_image", { imageId: IMPORTED }, "Canvas image access is unavailable."],
  ])("answers %s as unavailable in a build without Canvas images", async (tool, args, message) => {
    expect(await failure(execute(tool, args, {}))).toEqual({ code: "unsupported", message });
  });
});
