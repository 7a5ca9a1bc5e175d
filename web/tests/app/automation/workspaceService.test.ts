// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createWorkspaceService, type WorkspaceFeatures, type WorkspaceFrame } from "../../../src/app/automation/workspaceService";
import type { WorkspaceSnapshot } from "../../../src/app/automation/workspaceIndex";
import { DocumentSet } from "../../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../../src/stores/documentStore";
import { DesignStore, creationSource, type DesignStorage } from "../../../src/stores/canvas";
import { canvasLimits } from "../../../src/model/canvas";
import { documentCodec } from "../../../src/model/documents";
import { toolExecutor, type RequestOrigin, type ToolCallContext } from "../../../src/stores/automation";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { NativeClientError } from "../../../src/platform/native";
import { failure } from "../../stores/automation/failure";

const HOME = "/home/me/Velmar";
const PLAN = `${HOME}/Plan.md`;
const ctx: ToolCallContext = { check: () => undefined };

let files: MemoryFiles;
let store: DocumentStore;
let set: DocumentSet;
let stopSet: () => void;
let snapshot: WorkspaceSnapshot;
let data: Record<string, unknown>;
let aliases: Map<string, string>;
let saves: number;
let modes: string[];
let selected: string[];

function frame(): WorkspaceFrame {
  return {
    snapshot: () => snapshot,
    data: () => data,
    updateData: (patch) => void (data = { ...data, ...patch }),
    saveAppState: async () => void (saves += 1),
    documents: set,
    setMode: (mode) => void modes.push(mode),
    showProject: (projectId, groupId) => void (snapshot = { ...snapshot, activeProjectIds: [projectId], focusedGroupId: groupId }),
    selectProject: (projectId) => void (selected.push(projectId), (snapshot = { ...snapshot, activeProjectIds: [projectId] })),
    authorizationStatus: async (path) => ({ resolvedPath: aliases.get(path) ?? path, authorized: true }),
    refreshFileTree: async () => undefined,
    flushSidePanel: async () => undefined,
  };
}


beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  files = new MemoryFiles();
  store = new DocumentStore(files, documentCodec);
  set = new DocumentSet({ store, coordinator: new OpenDocumentCoordinator(store), showErrorToast: () => undefined, forgetFile: () => undefined, handleExternalDocumentChange: () => undefined });
  stopSet = set.start();
  files.put(PLAN, "# Plan\n");
  files.put(`${HOME}/Tracker.md`, "tracker");
  snapshot = {
    ready: true, view: "editor", activeFile: null, homeFolder: HOME,
    fileTree: [{ name: "Velmar", path: HOME, type: "folder", children: [{ name: "Plan.md", path: PLAN, type: "file" }] }],
    openFiles: [], groups: [], projects: [{ id: "p1", name: "Launch", createdAt: "", folderPath: `${HOME}/Launch`, groupIds: [], folderPaths: [], filePaths: [] }],
    activeProjectIds: [], focusedGroupId: null, extraPaths: ["/elsewhere/Pinned.md"],
  };
  data = { calendarMode: false, firstDay: "Monday", plannerAssignments: [], weeklyPlannerData: {}, repeatingPlannerFiles: [], repeatingPlannerCollections: [], rolloverPlannerFiles: [] };
  aliases = new Map();
  saves = 0;
  modes = [];
  selected = [];
});
afterEach(() => stopSet());

describe("guards", () => {
  it("refuses everything while the workspace is not ready", async () => {
    snapshot = { ...snapshot, ready: false };
    const service = createWorkspaceService(frame());
    expect(await failure(service.readDocument(PLAN, ctx))).toEqual({ code: "disabled", message: "Velmar AI control is disabled or the workspace is not ready." });
    expect(await failure(service.getWorkspace(ctx))).toEqual(expect.objectContaining({ code: "disabled" }));
  });

  it.each([
    ["a hidden folder", `${HOME}/.hidden/Plan.md`, "invalid_path"],
    ["a traversal", `${HOME}/../Plan.md`, "invalid_path"],
    ["a backslash", `${HOME}/a\\b.md`, "invalid_path"],
    ["a path outside every root", "/tmp/Plan.md", "path_not_authorized"],
  ])("refuses %s", async (_name, path, code) => {
    expect((await failure(createWorkspaceService(frame()).readDocument(path, ctx))).code).toBe(code);
  });

  it("reads a known document outside the roots, such as a pinned one", async () => {
    files.put("/elsewhere/Pinned.md", "pinned");
    expect((await createWorkspaceService(frame()).readDocument("/elsewhere/Pinned.md", ctx)).body).toBe("pinned");
  });

  it("reads the library's Tracker.md but never changes it", async () => {
    const service = createWorkspaceService(frame());
    const tracker = `${HOME}/Tracker.md`;
    expect((await service.readDocument(tracker, ctx)).body).toBe("tracker");
    expect(await failure(service.mutateDocument(tracker, undefined, (d) => ({ body: "x", metadata: d.metadata }), ctx))).toEqual({
      code: "system_document", message: "Tracker.md is managed by Velmar's Tracker and cannot be changed through MCP.",
    });
    expect(files.text(tracker)).toBe("tracker");
  });

  it("lets the core refuse a path it resolves elsewhere, such as through a link", async () => {
    aliases.set(PLAN, "/etc/Plan.md");
    const service = createWorkspaceService(frame());
    const refused = { code: "canonical_path_required", message: "Use the document's canonical workspace path; MCP does not write through filesystem aliases." };
    expect(await failure(service.mutateDocument(PLAN, undefined, (d) => ({ body: "x", metadata: d.metadata }), ctx))).toEqual(refused);
    expect(await failure(service.readDocument(PLAN, ctx))).toEqual(refused);
    expect(files.text(PLAN)).toBe("# Plan\n");
  });
});

describe("waiting on the core", () => {
  // A transfer that starts while the core answers the path question must stop
  // the call before side-panel edits are written or the document is changed.
  it.each(["readDocument", "mutateDocument"] as const)("%s fails as disabled when the workspace stops being ready meanwhile, and flushes nothing", async (operation) => {
    let flushed = 0;
    const service = createWorkspaceService({
      ...frame(),
      authorizationStatus: async (path) => {
        snapshot = { ...snapshot, ready: false };
        return { resolvedPath: path, authorized: true };
      },
      flushSidePanel: async () => void (flushed += 1),
    });
    const call =
      operation === "readDocument" ? service.readDocument(PLAN, ctx) : service.mutateDocument(PLAN, undefined, (d) => ({ body: "x", metadata: d.metadata }), ctx);
    expect((await failure(call)).code).toBe("disabled");
    expect(flushed).toBe(0);
    expect(files.text(PLAN)).toBe("# Plan\n");
  });
});

describe("the workspace overview", () => {
  it("lists the roots, counts the known documents and names the Project only when exactly one is selected", async () => {
    const service = createWorkspaceService(frame());
    const overview = (await service.getWorkspace(ctx)) as Record<string, unknown>;
    expect(overview).toEqual(expect.objectContaining({
      roots: [HOME, `${HOME}/Launch`], knownDocumentCount: 2, documentScope: "Known Markdown documents in the current workspace; no filesystem scan.",
    }));
    expect(overview).not.toHaveProperty("activeProject");
    snapshot = { ...snapshot, activeProjectIds: ["p1"] };
    expect(await service.getWorkspace(ctx)).toEqual(expect.objectContaining({ activeProject: { id: "p1", name: "Launch", folderPath: `${HOME}/Launch` } }));
    snapshot = { ...snapshot, activeProjectIds: ["p1", "p2"] };
    expect(await service.getWorkspace(ctx)).not.toHaveProperty("activeProject");
  });
});

describe("the core's grants", () => {
  it("answers a tool with the core's refusal of a file outside the grants, and writes nothing", async () => {
    const denied = new NativeClientError("access_denied", "Velmar has no permission for this location.", { path: PLAN });
    files.failures.set(`read ${PLAN}`, denied);
    const answer = await failure(toolExecutor(createWorkspaceService(frame())).execute("velmar_update_document", { path: PLAN, expectedVersion: "v", body: "x" }));
    expect(answer.code).toBe("access_denied");
    expect(files.writes()).toEqual([]);
  });
});

describe("documents", () => {
  it("writes through the document store on the version a tool read", async () => {
    const executor = toolExecutor(createWorkspaceService(frame()));
    const read = (await executor.execute("velmar_read_document", { path: PLAN })) as { version: string };
    await executor.execute("velmar_add_task", { path: PLAN, expectedVersion: read.version, content: "Print flyers" });
    expect(files.text(PLAN)).toContain("Print flyers");
    expect((await failure(executor.execute("velmar_update_document", { path: PLAN, expectedVersion: read.version, body: "lost" }))).code).toBe("version_conflict");
  });

  it("lists known documents by name or path, a page at a time", async () => {
    const service = createWorkspaceService(frame());
    expect(await service.listDocuments({ query: " plan ", limit: 1, offset: 0 }, ctx)).toEqual({ documents: [{ path: PLAN, name: "Plan.md" }], total: 1 });
    for (const limit of [0, 101]) {
      expect(await failure(service.listDocuments({ limit, offset: 0 }, ctx))).toEqual({
        code: "invalid_arguments", message: "Use a limit between 1 and 100 and a nonnegative offset up to 1000000.",
      });
    }
  });

  it("opens a document in the editor", async () => {
    expect(await createWorkspaceService(frame()).openDocument(PLAN, ctx)).toEqual({ path: PLAN, view: "editor" });
    expect(set.state.get().activeFile).toBe(PLAN);
    expect(modes).toEqual(["editor"]);
    expect(selected).toEqual([]);
  });

  it("selects the Project that holds an opened document when none is selected", async () => {
    const brief = `${HOME}/Launch/Brief.md`;
    files.put(brief, "# Brief\n");
    snapshot = { ...snapshot, projects: [{ ...snapshot.projects[0]!, folderPath: `${HOME}/Launch/` }] };
    const service = createWorkspaceService(frame());
    expect(await service.openDocument(brief, ctx)).toEqual({ path: brief, view: "editor" });
    expect(selected).toEqual(["p1"]);
    expect(snapshot.focusedGroupId).toBeNull();
    // With a Project already selected the selection stays as the user left it.
    await service.openDocument(brief, ctx);
    expect(selected).toEqual(["p1"]);
  });
});

describe("projects and planner", () => {
  it("opens a Project by its folder path and refuses one outside the workspace", async () => {
    const service = createWorkspaceService(frame());
    const answer = (await service.openProject({ path: `${HOME}/Launch/`, view: "board" }, ctx)) as { project: unknown };
    expect(answer.project).toEqual({ id: "p1", name: "Launch", folderPath: `${HOME}/Launch` });
    expect(modes).toEqual(["board"]);
    expect(saves).toBe(1);
    expect((await failure(service.openProject({ path: "/srv/Launch" }, ctx))).code).toBe("path_not_authorized");
    expect((await failure(service.openProject({ projectId: "nope" }, ctx))).code).toBe("project_not_found");
    expect((await failure(service.openProject({ projectId: "p1", group: "g9" }, ctx))).code).toBe("group_not_found");
  });

  it("schedules only with calendar mode on, in the date's week", async () => {
    const service = createWorkspaceService(frame());
    expect(await failure(service.scheduleDocument(PLAN, "2026-03-05", ctx))).toEqual({
      code: "calendar_mode_required", message: "Enable Calendar mode in Planner before scheduling an exact date.",
    });
    data = { ...data, calendarMode: true };
    const day = (await service.scheduleDocument(PLAN, "2026-03-05", ctx)) as { day: string; assignments: { filePaths: string[] } };
    expect(day.day).toBe("Thursday");
    expect(day.assignments.filePaths).toEqual([PLAN]);
    expect(Object.keys(data.weeklyPlannerData as object)).toEqual(["2026-03-02"]);
    const after = (await service.unscheduleDocument(PLAN, "2026-03-05", ctx)) as { assignments: { filePaths: string[] } };
    expect(after.assignments.filePaths).toEqual([]);
  });

  it("leaves a week that follows the repeat rules alone when unscheduling changes nothing there", async () => {
    const service = createWorkspaceService(frame());
    data = { ...data, calendarMode: true, repeatingPlannerFiles: [{ filePath: `${HOME}/Other.md`, day: "Thursday" }] };
    const savesBefore = saves;
    const day = (await service.unscheduleDocument(PLAN, "2026-03-05", ctx)) as { assignments: { filePaths: string[] } };
    expect(day.assignments.filePaths).toEqual([`${HOME}/Other.md`]);
    expect(data.weeklyPlannerData).toEqual({});
    expect(saves).toBe(savesBefore);
  });
});

describe("a frame without the creative features", () => {
  // Each operation's own words, so a tool tells the agent which feature is missing here.
  it.each([
    ["generateNarration", "Narration generation is unavailable."],
    ["narrationJob", "Narration generation is unavailable."],
    ["readNarration", "Narration access is unavailable."],
    ["canvasCapabilities", "Canvas image tools are unavailable."],
    ["generateImage", "Image generation is unavailable."],
    ["imageJob", "Image generation is unavailable."],
    ["importImage", "Image import is unavailable."],
    ["readImage", "Image access is unavailable."],
    ["inspectDesign", "Canvas inspection is unavailable."],
    ["listDesigns", "Design tools are unavailable."],
    ["readDesign", "Design tools are unavailable."],
    ["readDesignSources", "Design tools are unavailable."],
    ["saveDesign", "Design tools are unavailable."],
    ["exportDesignPreview", "Design tools are unavailable."],
    ["patchStructuredCanvas", "Structured Canvas patches are unavailable."],
    ["patchDesign", "Design patch tools are unavailable."],
  ] as const)("answers %s as unsupported", async (operation, message) => {
    const refuse = createWorkspaceService(frame())[operation] as ((...args: unknown[]) => Promise<unknown>) | undefined;
    expect(refuse).toBeTypeOf("function");
    expect(await failure(refuse!({ ownerPath: PLAN }, ctx))).toEqual({ code: "unsupported", message });
  });

  it("tells a tool the feature is missing in the service's words", async () => {
    const executor = toolExecutor(createWorkspaceService(frame()));
    expect(await failure(executor.execute("velmar_read_image", { ownerPath: PLAN, imageId: "11111111-1111-4111-8111-111111111111" }, {})))
      .toEqual({ code: "unsupported", message: "Image access is unavailable." });
  });
});

describe("Canvas images and narrations", () => {
  let reached: string[];
  const images = {
    readImage: async (ownerPath: string, imageId: string, inner: ToolCallContext) => (inner.check(), reached.push(`read ${ownerPath} ${imageId}`), { mimeType: "image/png", data: "" }),
    importImage: async (args: { ownerPath: string; resourceId: string }, inner: ToolCallContext) => (inner.check(), reached.push(`import ${args.ownerPath} ${args.resourceId}`), {}),
  };
  const narration = {
    readNarration: async (ownerPath: string, audioId: string, inner: ToolCallContext) => (inner.check(), reached.push(`narration ${ownerPath} ${audioId}`), {}),
  };
  // A job started or polled: the fake stands for the core's work, checking the call as the real jobs do after every wait.
  const job = (name: string) => async (args: Record<string, unknown>, inner: ToolCallContext) => (inner.check(), reached.push(`${name} ${String(args.ownerPath)}`), {});
  const imageJobs = { generateImage: job("generate image"), imageJob: job("image job") };
  const narrationJobs = { generateNarration: job("generate narration"), narrationJob: job("narration job") };
  beforeEach(() => void (reached = []));
  const service = () => createWorkspaceService(frame(), { images, imageJobs, narration, narrationJobs });
  const calls = {
    read: (path: string) => service().readImage!(path, "img", ctx),
    import: (path: string) => service().importImage!({ ownerPath: path, resourceId: "r1" }, ctx),
    narration: (path: string) => service().readNarration!(path, "audio", ctx),
    generateImage: (path: string) => service().generateImage!({ ownerPath: path }, ctx),
    imageJob: (path: string) => service().imageJob!({ ownerPath: path }, ctx),
    generateNarration: (path: string) => service().generateNarration!({ ownerPath: path }, ctx),
    narrationJob: (path: string) => service().narrationJob!({ ownerPath: path }, ctx),
  };
  const ALL = Object.keys(calls) as (keyof typeof calls)[];
  const WRITING = ALL.filter((operation) => operation !== "read" && operation !== "narration");

  it("reaches the images and narrations of a workspace document, and imports and runs jobs only for one written through its own path", async () => {
    for (const call of Object.values(calls)) await call(PLAN);
    expect(reached).toEqual([
      `read ${PLAN} img`, `import ${PLAN} r1`, `narration ${PLAN} audio`,
      `generate image ${PLAN}`, `image job ${PLAN}`, `generate narration ${PLAN}`, `narration job ${PLAN}`,
    ]);
  });

  it.each([
    ["while the workspace is not ready", () => void (snapshot = { ...snapshot, ready: false }), PLAN, "disabled", ALL],
    ["beside a hidden document", () => undefined, `${HOME}/.hidden/Plan.md`, "invalid_path", ALL],
    ["beside a document outside the workspace", () => undefined, "/tmp/Plan.md", "path_not_authorized", ALL],
    ["into the library's Tracker.md", () => undefined, `${HOME}/Tracker.md`, "system_document", WRITING],
    ["into a document reached through a link", () => void aliases.set(PLAN, "/etc/Plan.md"), PLAN, "canonical_path_required", WRITING],
  ])("refuses %s before the core is asked", async (_name, arrange, path, code, operations) => {
    arrange();
    for (const operation of operations) expect((await failure(calls[operation](path))).code).toBe(code);
    expect(reached).toEqual([]);
  });

  // The core's work stands for a wait during which a transfer starts.
  const stalling = async (_args: unknown, inner: ToolCallContext) => { snapshot = { ...snapshot, ready: false }; inner.check(); return {}; };
  it.each([
    ["an import", { images: { ...images, importImage: stalling } }, (s: ReturnType<typeof service>) => s.importImage!({ ownerPath: PLAN, resourceId: "r1" }, ctx)],
    ["an image job", { imageJobs: { ...imageJobs, imageJob: stalling } }, (s: ReturnType<typeof service>) => s.imageJob!({ ownerPath: PLAN }, ctx)],
    ["a narration job", { narrationJobs: { ...narrationJobs, narrationJob: stalling } }, (s: ReturnType<typeof service>) => s.narrationJob!({ ownerPath: PLAN }, ctx)],
  ] as const)("stops %s once the workspace stops being ready while the core works", async (_name, features, call) => {
    expect((await failure(call(createWorkspaceService(frame(), features)))).code).toBe("disabled");
  });
});

describe("designs", () => {
  const FOLDER = `${HOME}/Plan`;
  const DESIGN = "11111111-1111-4111-8111-111111111111";
  let designs: DesignStore;
  let asked: number;

  beforeEach(() => {
    asked = 0;
    // The core's design folder, served from the memory files; a design here needs no images or narration.
    const storage = {
      directory: async () => (asked += 1, { directory: FOLDER, paths: [...files.files.keys()].filter((path) => path.startsWith(`${FOLDER}/Designs/`)).sort() }),
      createExclusive: async (path: string, contents: string) => void (await files.createExclusive(path, contents)),
    } as unknown as DesignStorage;
    designs = new DesignStore(store, storage, { limits: () => canvasLimits({}), checkRecording: () => undefined, newId: () => DESIGN });
  });
  const execute = (tool: string, args: object) => toolExecutor(createWorkspaceService(frame(), { designs })).execute(tool, { ownerPath: PLAN, ...args });

  it("lists and reads a document's designs with the version a later save must name, and its sources through the document guard", async () => {
    const saved = await designs.save(PLAN, { title: "Poster", html: "<p>hi</p>", css: "", sourcePaths: [PLAN] });
    asked = 0;
    expect(await execute("velmar_list_designs", {})).toEqual([{ id: DESIGN, title: "Poster", path: saved.path, version: saved.version }]);
    expect(await execute("velmar_read_design", { designId: DESIGN })).toMatchObject({ id: DESIGN, title: "Poster", html: "<p>hi</p>", path: saved.path, formatVersion: 1, version: saved.version });
    const [source] = await execute("velmar_read_design_sources", { designId: DESIGN }) as { path: string; body: string }[];
    expect(source).toMatchObject({ path: PLAN, body: "# Plan\n" });
    expect(asked).toBe(3);
  });

  it("refuses a design source outside the workspace", async () => {
    files.put("/tmp/Out.md", "secret");
    await designs.save(PLAN, { title: "Poster", html: "<p>hi</p>", css: "", sourcePaths: ["/tmp/Out.md"] });
    expect(await failure(execute("velmar_read_design_sources", { designId: DESIGN }))).toEqual({ code: "path_not_authorized", message: "The document is outside the current Velmar workspace." });
  });

  it.each([
    ["velmar_list_designs", {}],
    ["velmar_read_design", { designId: DESIGN }],
    ["velmar_read_design_sources", { designId: DESIGN }],
  ])("refuses %s beside a document outside the workspace before the core is asked", async (tool, args) => {
    expect((await failure(execute(tool, { ...args, ownerPath: "/tmp/Plan.md" }))).code).toBe("path_not_authorized");
    expect(asked).toBe(0);
  });
});

describe("saving designs", () => {
  const FOLDER = `${HOME}/Plan`;
  const DESIGN = "11111111-1111-4111-8111-111111111111";
  const CONVERSATION = "22222222-2222-4222-8222-222222222222";
  const CHAT = `${FOLDER}/Conversations/${CONVERSATION}.md`;
  const OTHER = `${HOME}/Other.md`;
  const canvasDefinition = () => ({
    version: 1 as const, id: "tour", title: "Tour",
    scenes: [{ id: "home", title: "Home", initialState: {}, nodes: [{ id: "intro", kind: "text", label: "Intro", text: "Hello" }], actions: [] }],
    steps: [{ id: "first", sceneId: "home", narration: "Look.", highlight: [], cues: [], mode: "demonstrate" }],
  });
  let designs: DesignStore;
  let shownDesigns: string[];
  let captured: { html: string; width: number; height: number }[];
  let replies: Map<string, { messageId: string; title: string }>;
  let duringCapture: () => Promise<void>;

  beforeEach(() => {
    files.put(CHAT, "# Chat\n");
    files.put(OTHER, "# Other\n");
    shownDesigns = [];
    captured = [];
    replies = new Map([["req-1", { messageId: "reply-7", title: "Launch ideas" }]]);
    duringCapture = async () => undefined;
    const storage = {
      directory: async () => ({ directory: FOLDER, paths: [...files.files.keys()].filter((path) => path.startsWith(`${FOLDER}/Designs/`)).sort() }),
      createExclusive: async (path: string, contents: string) => void (await files.createExclusive(path, contents)),
    } as unknown as DesignStorage;
    designs = new DesignStore(store, storage, { limits: () => canvasLimits({}), checkRecording: () => undefined, newId: () => DESIGN });
  });

  const service = (features: Partial<WorkspaceFeatures> = {}) => createWorkspaceService(frame(), {
    designs,
    creationSource: (origin, ownerPath) => creationSource(store, (id) => replies.get(id), origin, ownerPath),
    capturePreview: async (html, width, height) => (captured.push({ html, width, height }), await duringCapture(), { mimeType: "image/jpeg", data: "AAAA" }),
    showDesign: (ownerPath, designId) => void shownDesigns.push(`${ownerPath} ${designId}`),
    ...features,
  });
  const execute = (tool: string, args: object, origin?: RequestOrigin, features?: Partial<WorkspaceFeatures>) =>
    toolExecutor(service(features)).execute(tool, { ownerPath: PLAN, ...args }, origin ? { origin } : {}) as Promise<Record<string, unknown>>;

  /** A chat of the owner, its documents loaded as a running chat's are. */
  async function chatOf(ownerPath: string): Promise<RequestOrigin> {
    const ownerDocumentId = await store.load(ownerPath, "refresh-if-clean");
    const documentId = await store.load(CHAT, "refresh-if-clean");
    return { requestId: "req-1", owner: { ownerDocumentId, documentId, conversationId: CONVERSATION, ownerPath, conversationPath: CHAT } };
  }
  const designFiles = () => [...files.files.keys()].filter((path) => path.startsWith(`${FOLDER}/Designs/`));
  const htmlSave = { title: "Poster", html: "<p>Spring launch</p>", sourcePaths: [PLAN] };
  const structuredSave = { definition: canvasDefinition(), sourcePaths: [] };

  it("saves a creation for an outside client without an AI source, and one for a chat with its reply, paths relative to the owner's folder", async () => {
    const outside = await execute("velmar_save_design", htmlSave);
    expect(outside).toMatchObject({ id: DESIGN, preview: { kind: "static-html", scripts: false, network: false } });
    expect(outside.source).toBeUndefined();
    const read = await execute("velmar_read_design", { designId: DESIGN });
    const revised = await execute("velmar_save_design", { ...htmlSave, designId: DESIGN, expectedVersion: read.version, html: "<p>again</p>" }, await chatOf(PLAN));
    const source = { version: 1, ownerPath: "Plan.md", conversationPath: `Plan/Conversations/${CONVERSATION}.md`, conversationId: CONVERSATION, messageId: "reply-7", title: "Launch ideas" };
    expect(revised.source).toEqual(source);
    expect(await execute("velmar_read_design", { designId: DESIGN })).toMatchObject({ html: "<p>again</p>", aiSource: source });
  });

  it("saves a structured canvas and reads its definition back", async () => {
    const saved = await execute("velmar_save_structured_canvas", structuredSave);
    expect(saved).toMatchObject({ id: DESIGN, format: "structured", favoriteImageIds: [] });
    const read = await execute("velmar_read_design", { designId: DESIGN });
    expect(read).toMatchObject({ formatVersion: 2, version: saved.version, structured: canvasDefinition() });
    const patched = await execute("velmar_patch_structured_canvas", {
      designId: DESIGN, expectedVersion: saved.version, patches: [{ kind: "node", sceneId: "home", id: "intro", field: "text", before: "Hello", after: "Hi" }],
    }, await chatOf(PLAN));
    const again = await execute("velmar_read_design", { designId: DESIGN }) as { version: string; structured: { scenes: { nodes: { text: string }[] }[] }; aiSource: { messageId: string } };
    expect(again.version).toBe(patched.version);
    expect(again.structured.scenes[0]!.nodes[0]!.text).toBe("Hi");
    expect(again.aiSource.messageId).toBe("reply-7");
  });

  it("patches a creation's HTML and records the chat behind the fix", async () => {
    const saved = await execute("velmar_save_design", htmlSave);
    const patched = await execute("velmar_patch_design", { designId: DESIGN, expectedVersion: saved.version, patch: { html: { before: "<p>Spring launch</p>", after: "<p>fixed</p>" } } }, await chatOf(PLAN));
    expect(patched).toMatchObject({ id: DESIGN, favoriteImageIds: [], preview: { kind: "static-html" } });
    expect(await execute("velmar_read_design", { designId: DESIGN })).toMatchObject({ html: "<p>fixed</p>", aiSource: { conversationId: CONVERSATION } });
  });

  type Refusal = [string, () => Promise<RequestOrigin | undefined>, Partial<WorkspaceFeatures>, string, string];
  const refusals: Refusal[] = [
    ["a chat request the run manager no longer knows", async () => (replies.clear(), chatOf(PLAN)), {}, "cancelled", "The source AI request is unavailable."],
    ["a chat request with half an owner", async () => ({ requestId: "req-1", owner: { ownerPath: PLAN } }), {}, "cancelled", "The source AI request is unavailable."],
    ["a chat request when the frame cannot name its reply", async () => chatOf(PLAN), { creationSource: undefined }, "cancelled", "The source AI request is unavailable."],
    ["a chat that belongs to another document", async () => chatOf(OTHER), {}, "path_not_authorized", "Save creations beside the document that owns this chat."],
    ["a document outside the workspace", async () => undefined, {}, "path_not_authorized", "The document is outside the current Velmar workspace."],
    ["the library's Tracker.md", async () => undefined, {}, "system_document", "Tracker.md is managed by Velmar's Tracker and cannot be changed through MCP."],
    ["a document reached through a link", async () => (aliases.set(PLAN, "/etc/Plan.md"), undefined), {}, "canonical_path_required", "Use the document's canonical workspace path; MCP does not write through filesystem aliases."],
  ];
  const ownerFor = (name: string) => (name.includes("outside") ? "/tmp/Plan.md" : name.includes("Tracker") ? `${HOME}/Tracker.md` : PLAN);

  it.each(refusals)("refuses to create for %s, writing nothing", async (name, origin, features, code, message) => {
    const from = await origin();
    const ownerPath = ownerFor(name);
    for (const [tool, args] of [["velmar_save_design", htmlSave], ["velmar_save_structured_canvas", structuredSave]] as const) {
      expect(await failure(execute(tool, { ...args, ownerPath }, from, features))).toEqual({ code, message });
    }
    expect(designFiles()).toEqual([]);
  });

  it.each(refusals.filter(([name]) => !name.includes("outside") && !name.includes("Tracker")))("refuses to patch for %s, leaving the creation as it was", async (_name, origin, features, code, message) => {
    const html = await designs.save(PLAN, { title: "Poster", html: "<p>Spring launch</p>", css: "", sourcePaths: [] });
    const fix = { designId: DESIGN, expectedVersion: html.version, patch: { html: { before: "<p>Spring launch</p>", after: "<p>fixed</p>" } } };
    const from = await origin();
    expect(await failure(execute("velmar_patch_design", fix, from, features))).toEqual({ code, message });
    expect((await designs.open(PLAN, DESIGN)).design.html).toBe("<p>Spring launch</p>");
  });

  it("refuses a source document outside the workspace before anything is written", async () => {
    files.put("/tmp/Out.md", "secret");
    expect(await failure(execute("velmar_save_design", { ...htmlSave, sourcePaths: [PLAN, "/tmp/Out.md"] }))).toEqual({ code: "path_not_authorized", message: "The document is outside the current Velmar workspace." });
    expect(await failure(execute("velmar_save_design", { ...htmlSave, sourcePaths: [`${HOME}/.notes/A.md`] }))).toMatchObject({ code: "invalid_path" });
    expect(designFiles()).toEqual([]);
  });

  it.each([
    ["shows a saved creation in the Canvas showing its owner", "creator", PLAN, [`${PLAN} ${DESIGN}`]],
    ["leaves the Canvas alone when it shows another document", "creator", OTHER, []],
    ["leaves the editor alone", "editor", PLAN, []],
  ])("%s", async (_name, view, activeFile, expected) => {
    snapshot = { ...snapshot, view, activeFile };
    const saved = await execute("velmar_save_design", htmlSave);
    await execute("velmar_patch_design", { designId: DESIGN, expectedVersion: saved.version, patch: { css: { before: "", after: "p{}" } } });
    expect(shownDesigns).toEqual(expected.length ? [...expected, ...expected] : []);
  });

  it("exports a preview only of the version read, beside the design and among the owner's resources", async () => {
    const saved = await execute("velmar_save_design", htmlSave);
    expect(await failure(execute("velmar_export_design_preview", { designId: DESIGN, expectedVersion: `${String(saved.version)}0` })))
      .toEqual({ code: "stale_version", message: "This design changed. Read it before exporting its preview." });
    const exported = await execute("velmar_export_design_preview", { designId: DESIGN, expectedVersion: saved.version });
    expect(exported).toMatchObject({ kind: "static-html", scripts: false, network: false });
    expect(files.text(String(exported.path))).toContain("Spring launch");
    const owner = store.get(await store.load(PLAN, "refresh-if-clean"))!;
    expect(owner.metadata.resources.map((r) => r.url)).toContain(exported.path);
  });

  it("inspects a creation as the version read, at the size asked", async () => {
    const saved = await execute("velmar_save_design", htmlSave);
    expect(await execute("velmar_inspect_design", { designId: DESIGN, expectedVersion: saved.version, width: 800, height: 600 }))
      .toEqual({ version: saved.version, width: 800, height: 600, image: { mimeType: "image/jpeg", data: "AAAA" } });
    expect(captured).toMatchObject([{ width: 800, height: 600 }]);
    expect(captured[0]!.html).toContain("Spring launch");
  });

  it("inspects a structured canvas as its static authored step, with what that view cannot show", async () => {
    const saved = await execute("velmar_save_structured_canvas", structuredSave);
    const answer = await execute("velmar_inspect_design", { designId: DESIGN, expectedVersion: saved.version });
    expect(answer).toMatchObject({
      version: saved.version, width: 1280, height: 960, scope: "authored-snapshot", liveUserState: false, stepIndex: 0, sceneId: "home",
      limitations: "Static authored view before this step, warm light theme. Gallery starts at item 1. Does not verify live input, cursor timing, playback or interaction performance.",
    });
    expect(captured[0]!.html).toContain("Hello");
  });

  it.each([
    ["a version other than the one read", "stale", undefined, async (): Promise<void> => undefined, "stale_version", "The creation changed. Read its current version before inspection."],
    ["a step of an HTML creation", "current", 1, async (): Promise<void> => undefined, "unsupported", "stepIndex is supported only for structured Canvas snapshots."],
    ["a creation that changes while it is captured", "current", undefined,
      async (): Promise<void> => void (await designs.save(PLAN, { id: DESIGN, expectedVersion: (await designs.open(PLAN, DESIGN)).version, title: "Poster", html: "<p>new</p>", css: "", sourcePaths: [] })),
      "stale_version", "The creation changed during inspection. Read and inspect its current version."],
  ] as const)("refuses to inspect %s", async (_name, version, stepIndex, change, code, message) => {
    const saved = await execute("velmar_save_design", htmlSave);
    duringCapture = change;
    const args = { designId: DESIGN, expectedVersion: version === "stale" ? `${String(saved.version)}0` : saved.version, ...(stepIndex !== undefined ? { stepIndex } : {}) };
    expect(await failure(execute("velmar_inspect_design", args))).toEqual({ code, message });
  });

  it("answers unsupported for inspection when the frame cannot render previews", async () => {
    expect(await failure(execute("velmar_inspect_design", { designId: DESIGN, expectedVersion: "x:1" }, undefined, { capturePreview: undefined })))
      .toEqual({ code: "unsupported", message: "Canvas inspection is unavailable." });
  });
});
