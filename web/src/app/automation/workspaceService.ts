// The workspace service the automation tools run against, built over the
// frame's own stores: every path is checked against what the workspace knows
// and, before anything is read or written, against the core's grants, so a
// path outside them is refused by the core itself.
import type { AiSource } from "../../model/documents";
import { systemTimeZone, type AppStateData, type FolderRecord, type ProjectRecord } from "../../model/appState";
import { dayKeyInZone } from "../../model/dates";
import { addFileToDay, ensureStoredWeek, readScope, removeFileFromDay, scopeOfDate, weekdayNameOf, writeScope, type PlannerState } from "../../model/planner";
import { createDocumentForMcp, mutateDocumentForMcp, readDocumentForMcp, type DocumentSet } from "../../stores/activation";
import {
  acceptableDocumentPath, acceptableFolderPath, isInside, McpAutomationError,
  type AutomationWorkspaceService, type RequestOrigin, type ServiceDocument, type ToolCallContext,
} from "../../stores/automation";
import { inspectDesign, type DesignHandle, type DesignStore, type PreviewCapture } from "../../stores/canvas";
import { knownDocuments, workspaceOverview, workspaceRoots, type WorkspaceSnapshot } from "./workspaceIndex";
import type { ResourceArchiveClient } from "./resourceArchiveClient";

/** Canvas images of a document, reached through the same guards as the document itself. */
export interface CanvasImageOperations {
  readImage(ownerPath: string, imageId: string, ctx: ToolCallContext): Promise<unknown>;
  importImage(args: { ownerPath: string; resourceId: string }, ctx: ToolCallContext): Promise<unknown>;
}

/** Stored narrations of a document, read through the same guards as the document itself. */
export interface NarrationReading {
  readNarration(ownerPath: string, audioId: string, ctx: ToolCallContext): Promise<unknown>;
}

/** Image jobs a chat starts beside its owner; a finished one is listed among the owner's resources. */
export interface ImageJobOperations {
  generateImage(args: Record<string, unknown>, ctx: ToolCallContext): Promise<unknown>;
  imageJob(args: Record<string, unknown>, ctx: ToolCallContext): Promise<unknown>;
}

/** Narration jobs a chat starts for its owner; a finished one is listed among the owner's resources. */
export interface NarrationJobOperations {
  generateNarration(args: Record<string, unknown>, ctx: ToolCallContext): Promise<unknown>;
  narrationJob(args: Record<string, unknown>, ctx: ToolCallContext): Promise<unknown>;
}

/** The frame as the service needs it. */
export interface WorkspaceFrame {
  snapshot(): WorkspaceSnapshot;
  /** The saved keys: planner data, calendar mode, time zone. */
  data(): Partial<AppStateData> & Record<string, unknown>;
  updateData(patch: Record<string, unknown>): void;
  saveAppState(): Promise<void>;
  documents: DocumentSet;
  setMode(mode: string): void;
  /** Brings the sidebar forward with only this Project selected and its tab current, and the Folder focused when given. */
  showProject(projectId: string, groupId: string | null): void;
  /** Selects only this Project and shows its tab, leaving the panels around the sidebar as they are. */
  selectProject(projectId: string): void;
  /** The core's answer for a path in a role: its resolved path when granted. */
  authorizationStatus(path: string, role: "single_file"): Promise<unknown>;
  refreshFileTree(path: string): Promise<void>;
  /** Saves side-panel edits of a document not yet written. */
  flushSidePanel(path: string | null): Promise<void>;
}

const err = (code: string, message: string) => new McpAutomationError(code, message);
const DISABLED = () => err("disabled", "Velmar AI control is disabled or the workspace is not ready.");
const BAD_DOCUMENT = () => err("invalid_path", "Use a normalized absolute Markdown path without hidden or traversal segments.");
const BAD_FOLDER = () => err("invalid_path", "Use a normalized absolute project folder path without hidden or traversal segments.");
const OUTSIDE = () => err("path_not_authorized", "The document is outside the current Velmar workspace.");
const OUTSIDE_FOLDER = () => err("path_not_authorized", "The folder is outside the current Velmar workspace.");
const MOVED = () => err("path_not_authorized", "The document identity changed before the edit.");
const TRACKER = () => err("system_document", "Tracker.md is managed by Velmar's Tracker and cannot be changed through MCP.");
const ALIAS = () => err("canonical_path_required", "Use the document's canonical workspace path; MCP does not write through filesystem aliases.");
const PAGING = () => err("invalid_arguments", "Use a limit between 1 and 100 and a nonnegative offset up to 1000000.");
const NO_PROJECT = () => err("project_not_found", "No workspace project matches. Use a project id or folderPath from velmar_get_workspace.");
const NO_GROUP = () => err("group_not_found", "No group in this project matches. Use a group id or folderPath from velmar_get_workspace.");
const SUPERSEDED = () => err("activation_superseded", "Another navigation replaced this request. Check the current workspace.");
const NO_CALENDAR = () => err("calendar_mode_required", "Enable Calendar mode in Planner before scheduling an exact date.");
const NO_SOURCE_REQUEST = () => err("cancelled", "The source AI request is unavailable.");
const DESIGN_CHANGED = () => err("stale_version", "This design changed. Read it before exporting its preview.");

/** The features a frame may add to the documents, each reached through the same guards. */
export interface WorkspaceFeatures {
  archives?: ResourceArchiveClient;
  images?: CanvasImageOperations;
  imageJobs?: ImageJobOperations;
  narration?: NarrationReading;
  narrationJobs?: NarrationJobOperations;
  /** What the creative tools can do here; it reads no document. */
  canvasCapabilities?: AutomationWorkspaceService["canvasCapabilities"];
  designs?: Pick<DesignStore, "list" | "open" | "sources" | "save" | "patch" | "patchStructured" | "exportPreview" | "preview" | "structuredSnapshotPreview">;
  /** What a creation saved for a tool call records of the chat behind it; refuses a chat that may not save beside the owner. */
  creationSource?: (origin: RequestOrigin | undefined, ownerPath: string) => AiSource | undefined;
  /** Renders a page offscreen and answers its image, for inspecting designs. */
  capturePreview?: PreviewCapture;
  /** Tells the Canvas to show a design of the document it shows. */
  showDesign?: (ownerPath: string, designId: string) => void;
}

/**
 * What each creative operation answers when the frame lacks its feature. The
 * archive operations stay absent instead: the archive tool asks for all four
 * before it reads the document, and answers the same words.
 */
const UNAVAILABLE = {
  generateNarration: "Narration generation is unavailable.",
  narrationJob: "Narration generation is unavailable.",
  readNarration: "Narration access is unavailable.",
  canvasCapabilities: "Canvas image tools are unavailable.",
  generateImage: "Image generation is unavailable.",
  imageJob: "Image generation is unavailable.",
  importImage: "Image import is unavailable.",
  readImage: "Image access is unavailable.",
  inspectDesign: "Canvas inspection is unavailable.",
  listDesigns: "Design tools are unavailable.",
  readDesign: "Design tools are unavailable.",
  readDesignSources: "Design tools are unavailable.",
  saveDesign: "Design tools are unavailable.",
  exportDesignPreview: "Design tools are unavailable.",
  patchStructuredCanvas: "Structured Canvas patches are unavailable.",
  patchDesign: "Design patch tools are unavailable.",
} as const satisfies Partial<Record<keyof AutomationWorkspaceService, string>>;

function unavailable(): Partial<AutomationWorkspaceService> {
  const refuse = (message: string) => async (): Promise<never> => { throw err("unsupported", message); };
  return Object.fromEntries(Object.entries(UNAVAILABLE).map(([operation, message]) => [operation, refuse(message)]));
}

export function createWorkspaceService(frame: WorkspaceFrame, features: WorkspaceFeatures = {}): AutomationWorkspaceService {
  const { archives, images, imageJobs, narration, narrationJobs, canvasCapabilities, designs, capturePreview, showDesign } = features;
  const state = () => frame.snapshot();

  /** Readiness, then the path: normalised, and known or inside a root. */
  function guardPath(path: string, ctx: ToolCallContext): string {
    ctx.check();
    const s = state();
    if (!s.ready) throw DISABLED();
    if (acceptableDocumentPath(path) !== path) throw BAD_DOCUMENT();
    const known = knownDocuments(s).some((d) => d.path === path);
    if (!known && !workspaceRoots(s).some((root) => isInside(path, root))) throw OUTSIDE();
    return path;
  }

  function guardWrite(path: string, ctx: ToolCallContext): void {
    guardPath(path, ctx);
    const home = state().homeFolder;
    if (home && path.toLowerCase() === `${home.replace(/\/+$/, "")}/tracker.md`.toLowerCase()) throw TRACKER();
  }

  /**
   * The core must resolve the path to exactly itself: no link, no path outside
   * the grants. Readiness and the path are checked again after the wait, before
   * anything is flushed or written.
   */
  async function requireCanonicalPath(path: string, ctx: ToolCallContext): Promise<void> {
    const status = await step(frame.authorizationStatus(path, "single_file") as Promise<{ resolvedPath?: unknown } | null>, path, ctx);
    if (status?.resolvedPath !== path) throw ALIAS();
  }

  async function step<T>(work: Promise<T>, path: string, ctx: ToolCallContext): Promise<T> {
    const value = await work;
    guardPath(path, ctx);
    return value;
  }

  async function plannerDay(date: string | undefined, ctx: ToolCallContext) {
    ctx.check();
    if (!state().ready) throw DISABLED();
    const data = frame.data() as unknown as PlannerState;
    const zone = typeof data.calendarTimezone === "string" && data.calendarTimezone !== "" ? data.calendarTimezone : systemTimeZone();
    const day = date ?? dayKeyInZone(Date.now(), zone);
    const scope = scopeOfDate(data, day);
    const weekday = weekdayNameOf(day);
    const entry = readScope(data, scope).find((d) => d.day === weekday) ?? { day: weekday, filePaths: [], plannerTasks: [], boardColumns: [] };
    return { date: day, day: weekday, scope, calendarMode: data.calendarMode === true, assignments: entry };
  }

  async function changeDay(path: string, date: string, ctx: ToolCallContext, change: "add" | "remove") {
    guardPath(path, ctx);
    if (change === "add") await step(readDocumentForMcp(frame.documents, path), path, ctx);
    const data = frame.data() as unknown as PlannerState;
    if (data.calendarMode !== true) throw NO_CALENDAR();
    const scope = scopeOfDate(data, date);
    const week = readScope(data, scope);
    const weekday = weekdayNameOf(date);
    const next = change === "add" ? addFileToDay(week, weekday, path) : removeFileFromDay(week, weekday, path);
    // A week never edited keeps following the repeat rules: it is stored only when this changes it.
    if (next !== week) {
      const written = writeScope(ensureStoredWeek(data, scope), scope, next);
      frame.updateData({ weeklyPlannerData: written.weeklyPlannerData, plannerAssignments: written.plannerAssignments });
      await frame.saveAppState();
    }
    return plannerDay(date, ctx);
  }

  function findProject(args: { projectId?: string; path?: string }): ProjectRecord {
    const s = state();
    if (args.projectId !== undefined) return s.projects.find((p) => p.id === args.projectId) ?? (() => { throw NO_PROJECT(); })();
    const folder = acceptableFolderPath(args.path);
    if (folder === null) throw BAD_FOLDER();
    if (!workspaceRoots(s).some((root) => isInside(folder, root))) throw OUTSIDE_FOLDER();
    return s.projects.find((p) => acceptableFolderPath(p.folderPath) === folder) ?? (() => { throw NO_PROJECT(); })();
  }

  function findGroup(project: ProjectRecord, group: string): FolderRecord {
    const folder = group.startsWith("/") ? acceptableFolderPath(group) : null;
    const projectFolder = acceptableFolderPath(project.folderPath);
    const found = state().groups.find((g) => {
      const matches = g.id === group || (folder !== null && acceptableFolderPath(g.folderPath) === folder);
      const inProject = g.projectId === project.id || (projectFolder !== null && typeof g.folderPath === "string" && isInside(g.folderPath, projectFolder));
      return matches && inProject;
    });
    if (!found) throw NO_GROUP();
    return found;
  }

  const service: AutomationWorkspaceService = {
    isEnabled: () => state().ready,

    async getWorkspace(ctx) {
      ctx.check();
      if (!state().ready) throw DISABLED();
      return workspaceOverview(state());
    },

    async listDocuments({ query, limit, offset }, ctx) {
      ctx.check();
      if (!state().ready) throw DISABLED();
      if (!Number.isInteger(limit) || limit < 1 || limit > 100 || !Number.isInteger(offset) || offset < 0 || offset > 1_000_000) throw PAGING();
      const needle = (query ?? "").trim().toLowerCase();
      const matches = knownDocuments(state())
        .filter((d) => `${d.name}\n${d.path}`.toLowerCase().includes(needle))
        .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
      return { documents: matches.slice(offset, offset + limit), total: matches.length };
    },

    async readDocument(path, ctx) {
      guardPath(path, ctx);
      await requireCanonicalPath(path, ctx);
      await step(frame.flushSidePanel(path), path, ctx);
      return step(readDocumentForMcp(frame.documents, path), path, ctx);
    },

    async mutateDocument(path, expectedVersion, change, ctx) {
      guardWrite(path, ctx);
      await requireCanonicalPath(path, ctx);
      await step(frame.flushSidePanel(path), path, ctx);
      return step(
        mutateDocumentForMcp(frame.documents, path, expectedVersion, (snapshot) => {
          guardWrite(path, ctx);
          if (snapshot.path !== path) throw MOVED();
          return change(snapshot as ServiceDocument);
        }),
        path,
        ctx,
      );
    },

    async createDocument(path, body, ctx) {
      guardWrite(path, ctx);
      await requireCanonicalPath(path, ctx);
      const created = await createDocumentForMcp(frame.documents, path, body, () => guardWrite(path, ctx));
      await frame.refreshFileTree(path).catch((error: unknown) => console.info("MCP document created; the file tree will refresh later:", error));
      return created;
    },

    async openDocument(path, ctx) {
      guardPath(path, ctx);
      await requireCanonicalPath(path, ctx);
      await step(frame.flushSidePanel(state().activeFile), path, ctx);
      const result = await frame.documents.requestDocumentActivation({
        path, source: "mcp", disposition: "add-to-open-set",
        assertActive: () => {
          try {
            guardPath(path, ctx);
            return true;
          } catch {
            return false;
          }
        },
      });
      if (result.status !== "activated") throw SUPERSEDED();
      const s = state();
      if (s.activeProjectIds.length === 0) {
        const holder = s.projects.find((p) => {
          const folder = acceptableFolderPath(p.folderPath);
          return folder !== null && folder !== "/" && isInside(path, folder);
        });
        if (holder) frame.selectProject(holder.id);
      }
      frame.setMode("editor");
      return { path, view: "editor" };
    },

    async openProject(args, ctx) {
      ctx.check();
      if (!state().ready) throw DISABLED();
      const project = findProject(args);
      const group = args.group !== undefined ? findGroup(project, args.group) : null;
      frame.showProject(project.id, group?.id ?? null);
      if (args.view !== undefined) frame.setMode(args.view);
      await frame.saveAppState();
      const scope = workspaceOverview(state());
      return { project: scope.activeProject ?? null, group: scope.activeGroup ?? null, view: state().view };
    },

    async setView(view, ctx) {
      ctx.check();
      if (!state().ready) throw DISABLED();
      frame.setMode(view);
      await frame.saveAppState();
      return { view };
    },

    listPlanner: (date, ctx) => plannerDay(date, ctx),
    scheduleDocument: (path, date, ctx) => changeDay(path, date, ctx, "add"),
    unscheduleDocument: (path, date, ctx) => changeDay(path, date, ctx, "remove"),
  };

  // Importing lists the new image among the owner's resources, so the owner is written like any document.
  const imageOperations: Partial<AutomationWorkspaceService> = images ? {
    readImage: async (ownerPath, imageId, ctx) => {
      guardPath(ownerPath, ctx);
      return images.readImage(ownerPath, imageId, { ...ctx, check: () => guardPath(ownerPath, ctx) });
    },
    importImage: async (args, ctx) => {
      const { ownerPath, resourceId } = args as { ownerPath: string; resourceId: string };
      guardWrite(ownerPath, ctx);
      await requireCanonicalPath(ownerPath, ctx);
      return images.importImage({ ownerPath, resourceId }, { ...ctx, check: () => guardWrite(ownerPath, ctx) });
    },
  } : {};

  /**
   * A job's assets are stored beside its owner and listed among the owner's
   * resources, so the owner is written like any document, from the start and
   * again after every wait on the core.
   */
  async function guardJob(args: Record<string, unknown>, ctx: ToolCallContext): Promise<ToolCallContext> {
    const ownerPath = args.ownerPath as string;
    guardWrite(ownerPath, ctx);
    await requireCanonicalPath(ownerPath, ctx);
    return { ...ctx, check: () => guardWrite(ownerPath, ctx) };
  }

  const jobOperations: Partial<AutomationWorkspaceService> = {
    ...(canvasCapabilities ? { canvasCapabilities } : {}),
    ...(imageJobs ? {
      generateImage: async (args, ctx) => imageJobs.generateImage(args, await guardJob(args, ctx)),
      imageJob: async (args, ctx) => imageJobs.imageJob(args, await guardJob(args, ctx)),
    } : {}),
    ...(narrationJobs ? {
      generateNarration: async (args, ctx) => narrationJobs.generateNarration(args, await guardJob(args, ctx)),
      narrationJob: async (args, ctx) => narrationJobs.narrationJob(args, await guardJob(args, ctx)),
    } : {}),
  };

  const narrationOperations: Partial<AutomationWorkspaceService> = narration ? {
    readNarration: async (ownerPath, audioId, ctx) => {
      guardPath(ownerPath, ctx);
      return narration.readNarration(ownerPath, audioId, { ...ctx, check: () => guardPath(ownerPath, ctx) });
    },
  } : {};

  // Designs are read as their owner is: the owner's path guarded before and after the store's work.
  const designOperations: Partial<AutomationWorkspaceService> = designs ? {
    listDesigns: async (ownerPath, ctx) => {
      guardPath(ownerPath, ctx);
      const handles = await step(designs.list(ownerPath), ownerPath, ctx);
      return handles.map(({ design, path, version }) => ({ id: design.id, title: design.title, path, version }));
    },
    readDesign: async (ownerPath, id, ctx) => {
      guardPath(ownerPath, ctx);
      const { design, path, version } = await step(designs.open(ownerPath, id), ownerPath, ctx);
      return { ...design, path, fileVersion: version };
    },
    readDesignSources: async (ownerPath, id, ctx) => {
      guardPath(ownerPath, ctx);
      const handle = await step(designs.open(ownerPath, id), ownerPath, ctx);
      return designs.sources(handle, async (path) => {
        const { body, version } = await service.readDocument(path, ctx);
        return { path, version, body };
      });
    },
    exportDesignPreview: async (ownerPath, id, expectedVersion, ctx) => {
      await guardCreation(ownerPath, ctx);
      const handle = await step(designs.open(ownerPath, id), ownerPath, ctx);
      if (handle.version !== expectedVersion) throw DESIGN_CHANGED();
      return { path: await step(designs.exportPreview(handle, () => guardWrite(ownerPath, ctx)), ownerPath, ctx) };
    },
    saveDesign: async (args, ctx) => {
      const input = args as { ownerPath: string; designId?: string; expectedVersion?: string; title: string; html: string; css: string; sourcePaths: string[]; structured?: unknown };
      const { ownerPath } = input;
      const aiSource = await guardCreation(ownerPath, ctx);
      for (const path of input.sourcePaths) guardPath(path, ctx);
      const saved = await step(designs.save(ownerPath, {
        ...(input.designId !== undefined ? { id: input.designId } : {}), ...(input.expectedVersion !== undefined ? { expectedVersion: input.expectedVersion } : {}),
        title: input.title, html: input.html, css: input.css, sourcePaths: input.sourcePaths,
        ...(input.structured !== undefined ? { structured: input.structured } : {}), ...(aiSource ? { aiSource } : {}),
      }, () => guardWrite(ownerPath, ctx)), ownerPath, ctx);
      return shown(saved);
    },
    patchDesign: async (args, ctx) => {
      const request = args as unknown as Parameters<typeof designs.patch>[0];
      const aiSource = await guardCreation(request.ownerPath, ctx);
      return shown(await step(designs.patch(request, () => guardWrite(request.ownerPath, ctx), aiSource), request.ownerPath, ctx));
    },
    patchStructuredCanvas: async (args, ctx) => {
      const request = args as unknown as Parameters<typeof designs.patchStructured>[0];
      const aiSource = await guardCreation(request.ownerPath, ctx);
      return shown(await step(designs.patchStructured(request, () => guardWrite(request.ownerPath, ctx), aiSource), request.ownerPath, ctx));
    },
  } : {};

  /**
   * A creation is written beside its owner like any document; for a chat's
   * request, only while that request exists and only beside the document that
   * owns the chat. Answers what the creation records of the chat.
   */
  async function guardCreation(ownerPath: string, ctx: ToolCallContext): Promise<AiSource | undefined> {
    guardWrite(ownerPath, ctx);
    await requireCanonicalPath(ownerPath, ctx);
    if (!features.creationSource) {
      if (ctx.origin) throw NO_SOURCE_REQUEST();
      return undefined;
    }
    return features.creationSource(ctx.origin, ownerPath);
  }

  /** The saved design as the tools answer it, shown by the Canvas when it shows that owner. */
  function shown(saved: DesignHandle) {
    const s = state();
    if (s.view === "creator" && s.activeFile === saved.ownerPath) showDesign?.(saved.ownerPath, saved.design.id);
    return { id: saved.design.id, path: saved.path, version: saved.version, favoriteImageIds: saved.design.favoriteImageIds ?? [], aiSource: saved.design.aiSource };
  }

  // Inspection reads the design as its owner is read; the core renders the page it is given.
  const inspection: Partial<AutomationWorkspaceService> = designs && capturePreview ? {
    inspectDesign: async (args, ctx) => {
      const request = args as unknown as Parameters<typeof inspectDesign>[2];
      guardPath(request.ownerPath, ctx);
      return step(inspectDesign(designs, capturePreview, request, () => guardPath(request.ownerPath, ctx)), request.ownerPath, ctx);
    },
  } : {};

  const operations = { ...unavailable(), ...service, ...imageOperations, ...jobOperations, ...narrationOperations, ...designOperations, ...inspection };
  if (!archives) return operations;
  return {
    ...operations,
    resourceFolder: async (path, ctx) => archives.resourceFolder(guardPath(path, ctx)),
    archiveResourceFiles: async (args, ctx) => (guardWrite(args.ownerPath, ctx), archives.archiveResourceFiles(args)),
    removeArchivedSources: async (path, files, ctx) => (guardWrite(path, ctx), archives.removeArchivedSources(path, files)),
    discardArchive: async (path, archive, ctx) => (guardPath(path, ctx), archives.discardArchive(path, archive)),
  };
}
