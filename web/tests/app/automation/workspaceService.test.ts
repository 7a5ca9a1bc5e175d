// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createWorkspaceService, type WorkspaceFrame } from "../../../src/app/automation/workspaceService";
import type { WorkspaceSnapshot } from "../../../src/app/automation/workspaceIndex";
import { DocumentSet } from "../../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../../src/stores/documentStore";
import { DesignStore, type DesignStorage } from "../../../src/stores/canvas";
import { canvasLimits } from "../../../src/model/canvas";
import { documentCodec } from "../../../src/model/documents";
import { toolExecutor, type ToolCallContext } from "../../../src/stores/automation";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { NativeClientError } from "../../../src/platform/native";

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

async function failure(promise: Promise<unknown>) {
  try {
    await promise;
  } catch (error) {
    return { code: (error as { code: string }).code, message: (error as Error).message };
  }
  throw new Error("the call succeeded");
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

describe("Canvas images and narrations", () => {
  let reached: string[];
  const images = {
    readImage: async (ownerPath: string, imageId: string, inner: ToolCallContext) => (inner.check(), reached.push(`read ${ownerPath} ${imageId}`), { mimeType: "image/png", data: "" }),
    importImage: async (args: { ownerPath: string; resourceId: string }, inner: ToolCallContext) => (inner.check(), reached.push(`import ${args.ownerPath} ${args.resourceId}`), {}),
  };
  const narration = {
    readNarration: async (ownerPath: string, audioId: string, inner: ToolCallContext) => (inner.check(), reached.push(`narration ${ownerPath} ${audioId}`), {}),
  };
  beforeEach(() => void (reached = []));
  const service = () => createWorkspaceService(frame(), { images, narration });
  const calls = {
    read: (path: string) => service().readImage!(path, "img", ctx),
    import: (path: string) => service().importImage!({ ownerPath: path, resourceId: "r1" }, ctx),
    narration: (path: string) => service().readNarration!(path, "audio", ctx),
  };

  it("reaches the images and narrations of a workspace document, and imports only into one written through its own path", async () => {
    for (const call of Object.values(calls)) await call(PLAN);
    expect(reached).toEqual([`read ${PLAN} img`, `import ${PLAN} r1`, `narration ${PLAN} audio`]);
  });

  it.each([
    ["while the workspace is not ready", () => void (snapshot = { ...snapshot, ready: false }), PLAN, "disabled", ["read", "import", "narration"]],
    ["beside a hidden document", () => undefined, `${HOME}/.hidden/Plan.md`, "invalid_path", ["read", "import", "narration"]],
    ["beside a document outside the workspace", () => undefined, "/tmp/Plan.md", "path_not_authorized", ["read", "import", "narration"]],
    ["into the library's Tracker.md", () => undefined, `${HOME}/Tracker.md`, "system_document", ["import"]],
    ["into a document reached through a link", () => void aliases.set(PLAN, "/etc/Plan.md"), PLAN, "canonical_path_required", ["import"]],
  ])("refuses %s before the core is asked", async (_name, arrange, path, code, operations) => {
    arrange();
    for (const operation of operations as (keyof typeof calls)[]) expect((await failure(calls[operation](path))).code).toBe(code);
    expect(reached).toEqual([]);
  });

  it("stops an import once the workspace stops being ready while the core works", async () => {
    const slow = { ...images, importImage: async (_args: unknown, inner: ToolCallContext) => { snapshot = { ...snapshot, ready: false }; inner.check(); return {}; } };
    expect((await failure(createWorkspaceService(frame(), { images: slow }).importImage!({ ownerPath: PLAN, resourceId: "r1" }, ctx))).code).toBe("disabled");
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
