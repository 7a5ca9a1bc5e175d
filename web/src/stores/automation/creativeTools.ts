// Canvas, design, image and narration tools. Their work belongs to the
// creative features; a build without one answers `unsupported` with a
// sentence the calling tool can relay.
import { createWalkthroughPlayer } from "./canvasPlayer";
import { fail } from "./errors";
import type { ToolArgs } from "./toolSchemas";
import type { AutomationWorkspaceService, ToolCallContext, WalkthroughPlayer } from "./service";

const STATIC_PREVIEW = { kind: "static-html", scripts: false, network: false } as const;
export const SIMULATION_LIMIT = 40;

function need<T>(operation: T | undefined, message: string): T {
  return operation ?? fail("unsupported", message);
}

function withReferences(answer: { id: string; path: string; version: string; favoriteImageIds?: string[] }) {
  return { id: answer.id, path: answer.path, version: answer.version, favoriteImageIds: answer.favoriteImageIds ?? [] };
}

export function creativeTools(service: AutomationWorkspaceService) {
  const s = service;

  async function player(args: ToolArgs<"velmar_inspect_structured_canvas">, ctx: ToolCallContext): Promise<{ version: string; player: WalkthroughPlayer }> {
    const read = need(s.readDesign, "Canvas inspection is unavailable.");
    const create = s.createWalkthroughPlayer ?? createWalkthroughPlayer;
    const design = await read(args.ownerPath, args.designId, ctx);
    if (design.fileVersion !== args.expectedVersion) fail("stale_version", "Read the Canvas's current version before inspecting.");
    if (design.structured === undefined) fail("unsupported", "Choose a structured Canvas.");
    const made = create(design.structured, args.ownerPath);
    made.moveTo(args.stepIndex);
    return { version: design.fileVersion, player: made };
  }

  function inspected(version: string, made: WalkthroughPlayer, trace: unknown[]) {
    return { version, scope: "authored-state", liveUserState: false, ...made.inspection(), trace };
  }

  return {
    velmar_generate_narration: (args: ToolArgs<"velmar_generate_narration">, ctx: ToolCallContext) =>
      need(s.generateNarration, "Narration generation is unavailable.")(args, ctx),
    velmar_get_narration_job: (args: ToolArgs<"velmar_get_narration_job">, ctx: ToolCallContext) =>
      need(s.narrationJob, "Narration generation is unavailable.")(args, ctx),
    velmar_read_narration: (args: ToolArgs<"velmar_read_narration">, ctx: ToolCallContext) =>
      need(s.readNarration, "Narration access is unavailable.")(args.ownerPath, args.audioId, ctx),
    velmar_creator_capabilities: (_args: ToolArgs<"velmar_creator_capabilities">, ctx: ToolCallContext) =>
      need(s.canvasCapabilities, "Canvas image tools are unavailable.")(ctx),
    velmar_generate_image: (args: ToolArgs<"velmar_generate_image">, ctx: ToolCallContext) =>
      need(s.generateImage, "Canvas image generation is unavailable.")(args, ctx),
    velmar_get_image_job: (args: ToolArgs<"velmar_get_image_job">, ctx: ToolCallContext) =>
      need(s.imageJob, "Canvas image generation is unavailable.")(args, ctx),
    velmar_import_image_resource: (args: ToolArgs<"velmar_import_image_resource">, ctx: ToolCallContext) =>
      need(s.importImage, "Canvas image import is unavailable.")(args, ctx),
    async velmar_read_image(args: ToolArgs<"velmar_read_image">, ctx: ToolCallContext) {
      const image = await need(s.readImage, "Canvas image access is unavailable.")(args.ownerPath, args.imageId, ctx);
      return { image, imageId: args.imageId };
    },

    async velmar_save_structured_canvas(args: ToolArgs<"velmar_save_structured_canvas">, ctx: ToolCallContext) {
      const save = need(s.saveDesign, "Canvas tools are unavailable.");
      const definition = args.definition as { title?: unknown };
      const saved = await save({
        ownerPath: args.ownerPath, designId: args.designId, expectedVersion: args.expectedVersion,
        title: typeof definition.title === "string" ? definition.title : "", html: "", css: "", sourcePaths: args.sourcePaths, structured: args.definition,
      }, ctx);
      return { ...withReferences(saved), format: "structured" };
    },
    async velmar_patch_structured_canvas(args: ToolArgs<"velmar_patch_structured_canvas">, ctx: ToolCallContext) {
      need(s.saveDesign, "Canvas tools are unavailable.");
      const patch = need(s.patchStructuredCanvas, "Structured Canvas patches are unavailable.");
      return withReferences(await patch(args, ctx));
    },
    async velmar_inspect_structured_canvas(args: ToolArgs<"velmar_inspect_structured_canvas">, ctx: ToolCallContext) {
      const { version, player: made } = await player(args, ctx);
      try {
        return inspected(version, made, []);
      } finally {
        made.dispose();
      }
    },
    async velmar_simulate_structured_canvas(args: ToolArgs<"velmar_simulate_structured_canvas">, ctx: ToolCallContext) {
      if (args.targetIds.length + args.actions.length > SIMULATION_LIMIT) fail("invalid_arguments", "Simulation accepts at most 40 combined actions.");
      const { version, player: made } = await player(args, ctx);
      try {
        const trace: unknown[] = [];
        const record = (targetId: string) => {
          trace.push({ targetId, state: structuredClone(made.state), error: made.error });
          return made.error === null;
        };
        const steps = [
          ...args.targetIds.map((id) => () => (made.activate(id), id)),
          ...args.actions.map((action) => () => {
            if (action.kind === "activate") made.activate(action.targetId);
            else if (action.kind === "input") made.input(action.targetId, action.value);
            else made.drag(action.sourceId, action.targetId);
            return action.targetId;
          }),
        ];
        for (const step of steps) if (!record(step())) break;
        return inspected(version, made, trace);
      } finally {
        made.dispose();
      }
    },

    velmar_inspect_design: (args: ToolArgs<"velmar_inspect_design">, ctx: ToolCallContext) =>
      need(s.inspectDesign, "Canvas inspection is unavailable.")(args, ctx),
    velmar_read_design_sources: (args: ToolArgs<"velmar_read_design_sources">, ctx: ToolCallContext) =>
      need(s.readDesignSources, "Design tools are unavailable.")(args.ownerPath, args.designId, ctx),
    async velmar_list_designs(args: ToolArgs<"velmar_list_designs">, ctx: ToolCallContext) {
      const designs = await need(s.listDesigns, "Design tools are unavailable.")(args.ownerPath, ctx);
      return designs.map(({ id, title, path, version }) => ({ id, title, path, version }));
    },
    async velmar_read_design(args: ToolArgs<"velmar_read_design">, ctx: ToolCallContext) {
      const { version, fileVersion, ...design } = await need(s.readDesign, "Design tools are unavailable.")(args.ownerPath, args.designId, ctx);
      return { ...design, formatVersion: version, version: fileVersion };
    },
    async velmar_save_design(args: ToolArgs<"velmar_save_design">, ctx: ToolCallContext) {
      const saved = await need(s.saveDesign, "Design tools are unavailable.")(args, ctx);
      return { id: saved.id, path: saved.path, version: saved.version, preview: STATIC_PREVIEW, source: saved.aiSource };
    },
    async velmar_patch_design(args: ToolArgs<"velmar_patch_design">, ctx: ToolCallContext) {
      const saved = await need(s.patchDesign, "Design patch tools are unavailable.")(args, ctx);
      return { ...withReferences(saved), preview: STATIC_PREVIEW };
    },
    async velmar_export_design_preview(args: ToolArgs<"velmar_export_design_preview">, ctx: ToolCallContext) {
      const exported = await need(s.exportDesignPreview, "Design tools are unavailable.")(args.ownerPath, args.designId, args.expectedVersion, ctx);
      return { path: exported.path, ...STATIC_PREVIEW };
    },
  };
}
