// Every tool's arguments, with their defaults and limits. An argument object
// with a key a tool does not list is refused.
import { z } from "zod";
import {
  body, boundedText, content, date, documentPath, itemId, maxBytes, notBlank, sourcePaths, title, utf8Bytes, uuid, version, wholeNumber,
} from "./argumentRules";
import type { ToolName } from "./toolNames";
import { PATH_LIMIT } from "./workspacePaths";

const none = z.strictObject({});
const owner = { ownerPath: documentPath };
const canvasKey = z.string().max(64, "An id has at most 64 characters.");
const waitMs = wholeNumber(0, 15_000, "waitMs").default(15_000);
const includeDeleted = z.boolean().default(false);
const definition = z.record(z.string(), z.unknown());

const NODE_FIELDS = ["label", "text", "tone", "direction", "imageId", "items", "graph", "accepts", "dropActionId"] as const;
const STEP_FIELDS = ["narration", "highlight", "cues", "branches", "speechCues"] as const;
const canvasPatch = z.discriminatedUnion("kind", [
  z.strictObject({ kind: z.literal("node"), sceneId: canvasKey, id: canvasKey, field: z.enum(NODE_FIELDS), before: z.unknown().optional(), after: z.unknown().optional() }),
  z.strictObject({ kind: z.literal("step"), id: canvasKey, field: z.enum(STEP_FIELDS), before: z.unknown().optional(), after: z.unknown().optional() }),
]);

const inspectCanvas = { ...owner, designId: uuid, expectedVersion: version, stepIndex: wholeNumber(0, 99, "stepIndex").default(0) };
const simulateValue = z.union([z.string().max(4_000, "An input value has at most 4,000 characters."), z.number(), z.boolean()]);
const simulateAction = z.discriminatedUnion("kind", [
  z.strictObject({ kind: z.literal("activate"), targetId: canvasKey }),
  z.strictObject({ kind: z.literal("input"), targetId: canvasKey, value: simulateValue }),
  z.strictObject({ kind: z.literal("drag"), sourceId: canvasKey, targetId: canvasKey }),
]);

export const NARRATION_PROVIDERS = ["gemini", "grok", "openai"] as const;
export const NARRATION_MODELS = ["gemini-3.8-flash-tts", "gemini-3.8-flash-lite-tts", "grok-tts", "gpt-4o-mini-tts"] as const;
export const NARRATION_VOICES = [
  "Kore", "Puck", "Charon", "Aoede", "Leda", "Orus", "Iapetus", "Achernar", "carina", "zagan", "helix", "orion", "luna", "iris", "altair",
  "zenith", "perseus", "helios", "lux", "kepler", "rigel", "cosmo", "celeste", "ursa", "sirius", "lumen", "castor", "naksh", "atlas",
  "aurora", "liora", "ara", "eve", "leo", "rex", "sal", "alloy", "ash", "ballad", "coral", "echo", "fable", "nova", "onyx", "sage",
  "shimmer", "verse", "marin", "cedar",
] as const;
const NARRATION_TEXT_LIMIT = 16_384;
const narrationSection = z.strictObject({
  title: z.string().max(200, "A section title has at most 200 characters.").default(""),
  text: z
    .string()
    .refine(
      (text) => text.length >= 1 && text.length <= NARRATION_TEXT_LIMIT && utf8Bytes(text) <= NARRATION_TEXT_LIMIT && text.trim() !== "" && !text.includes("\0"),
      "Each section needs 1 to 16,384 characters of text, not blank.",
    ),
});

const designTitle = z.string().max(200, "A title has at most 200 characters.").refine((t) => t.trim() !== "", "Give the design a title.");
const html = z.string().max(200_000, "HTML has at most 200,000 characters.");
const css = z.string().max(50_000, "CSS has at most 50,000 characters.");
const textPatch = (limit: z.ZodString) => z.strictObject({ before: limit, after: limit });
const folderPath = z
  .string()
  .refine((p) => p.startsWith("/") && p.length <= PATH_LIMIT && !p.includes("\0"), "Use the project's absolute folder path from velmar_get_workspace.");

const requiredWith = (id: "designId", message: string) => (args: { designId?: string; expectedVersion?: string }) =>
  args[id] === undefined || args.expectedVersion !== undefined || message;

function refineWith<T extends z.ZodType>(schema: T, check: (value: z.infer<T>) => true | string): z.ZodType<z.infer<T>> {
  return schema.superRefine((value, context) => {
    const answer = check(value as z.infer<T>);
    if (answer !== true) context.addIssue({ code: "custom", message: answer });
  }) as unknown as z.ZodType<z.infer<T>>;
}

const blankText = (text: string | undefined) => (text ?? "").trim() === "";

export const TOOL_SCHEMAS = {
  velmar_save_structured_canvas: refineWith(
    z.strictObject({ ...owner, designId: uuid.optional(), expectedVersion: version.optional(), definition, sourcePaths }),
    requiredWith("designId", "Read the Canvas before revising."),
  ),
  velmar_patch_structured_canvas: z.strictObject({
    ...owner, designId: uuid, expectedVersion: version,
    patches: z.array(canvasPatch).min(1, "Give at least one patch.").max(64, "Give at most 64 patches."),
  }),
  velmar_inspect_structured_canvas: z.strictObject(inspectCanvas),
  velmar_simulate_structured_canvas: z.strictObject({
    ...inspectCanvas,
    targetIds: z.array(canvasKey).max(40, "Give at most 40 target ids.").default([]),
    actions: z.array(simulateAction).max(40, "Give at most 40 actions.").default([]),
  }),
  velmar_generate_narration: refineWith(
    z.strictObject({
      ...owner,
      title: boundedText(1, 200, "The title"),
      provider: z.enum(NARRATION_PROVIDERS).optional(),
      model: z.enum(NARRATION_MODELS).optional(),
      voice: z.enum(NARRATION_VOICES).optional(),
      language: z.string().regex(/^[A-Za-z-]{1,35}$/, "Use a language tag of 1 to 35 letters or hyphens.").default("en"),
      style: maxBytes(1_024, "The style has at most 1,024 bytes.").optional(),
      sections: z.array(narrationSection).min(1, "Give at least one section.").max(16, "Give at most 16 sections."),
    }),
    (args) => args.sections.reduce((sum, s) => sum + utf8Bytes(s.text), 0) <= 65_536 || "All section texts together have at most 65,536 bytes.",
  ),
  velmar_get_narration_job: z.strictObject({ ...owner, jobId: uuid, waitMs }),
  velmar_read_narration: z.strictObject({ ...owner, audioId: uuid }),
  velmar_creator_capabilities: none,
  velmar_generate_image: z.strictObject({
    ...owner,
    title: boundedText(1, 200, "The title"),
    prompt: notBlank(boundedText(1, 16_384, "The prompt"), "The prompt cannot be blank."),
    referenceImageIds: z.array(uuid).max(3, "Give at most 3 reference images.").default([]),
  }),
  velmar_import_image_resource: z.strictObject({ ...owner, resourceId: itemId }),
  velmar_get_image_job: z.strictObject({ ...owner, jobId: uuid, waitMs }),
  velmar_read_image: z.strictObject({ ...owner, imageId: uuid }),
  velmar_inspect_design: z.strictObject({
    ...owner, designId: uuid, expectedVersion: version,
    stepIndex: wholeNumber(0, 99, "stepIndex").optional(),
    width: wholeNumber(320, 1_920, "width").default(1_280),
    height: wholeNumber(240, 1_920, "height").default(960),
  }),
  velmar_list_designs: z.strictObject(owner),
  velmar_read_design: z.strictObject({ ...owner, designId: uuid }),
  velmar_read_design_sources: z.strictObject({ ...owner, designId: uuid }),
  velmar_save_design: refineWith(
    z.strictObject({ ...owner, designId: uuid.optional(), expectedVersion: version.optional(), title: designTitle, html, css: css.default(""), sourcePaths }),
    requiredWith("designId", "Read an existing design before updating it."),
  ),
  velmar_patch_design: refineWith(
    z.strictObject({ ...owner, designId: uuid, expectedVersion: version, patch: z.strictObject({ html: textPatch(html).optional(), css: textPatch(css).optional() }) }),
    (args) => args.patch.html !== undefined || args.patch.css !== undefined || "Provide HTML or CSS to patch.",
  ),
  velmar_export_design_preview: z.strictObject({ ...owner, designId: uuid, expectedVersion: version }),
  velmar_get_workspace: none,
  velmar_list_documents: z.strictObject({
    query: z.string().max(500, "A query has at most 500 characters.").optional(),
    limit: wholeNumber(1, 100, "limit").default(50),
    offset: wholeNumber(0, 1_000_000, "offset").default(0),
  }),
  velmar_read_document: z.strictObject({ path: documentPath }),
  velmar_create_document: z.strictObject({ path: documentPath, body: body.default("") }),
  velmar_update_document: z.strictObject({ path: documentPath, expectedVersion: version, body }),
  velmar_open_document: z.strictObject({ path: documentPath }),
  velmar_set_view: z.strictObject({ view: z.enum(["editor", "planner", "board"]) }),
  velmar_open_project: refineWith(
    z.strictObject({
      projectId: itemId.optional(),
      path: folderPath.optional(),
      view: z.enum(["editor", "planner", "board"]).optional(),
      group: z.string().min(1, "A groupId or group folder path inside the project.").max(PATH_LIMIT, "A groupId or group folder path inside the project.").optional(),
    }),
    (args) => (args.projectId === undefined) !== (args.path === undefined) || "Provide either projectId or path.",
  ),
  velmar_list_notes: z.strictObject({ path: documentPath, includeDeleted }),
  velmar_add_note: refineWith(
    z.strictObject({ path: documentPath, expectedVersion: version.optional(), title: title.default(""), content: content.default(""), sectionId: itemId.optional() }),
    (args) => !(blankText(args.title) && blankText(args.content)) || "Provide a note title or content.",
  ),
  velmar_update_note: refineWith(
    z.strictObject({
      path: documentPath, expectedVersion: version, noteId: itemId,
      patch: z.strictObject({ title: title.optional(), content: content.optional(), deleted: z.boolean().optional() }),
    }),
    ({ patch }) => Object.values(patch).some((v) => v !== undefined) || "Provide at least one patch field.",
  ),
  velmar_list_tasks: z.strictObject({ path: documentPath, includeDeleted }),
  velmar_add_task: z.strictObject({
    path: documentPath, expectedVersion: version.optional(),
    content: notBlank(content, "Task content cannot be blank."), sectionId: itemId.optional(),
  }),
  velmar_update_task: refineWith(
    z.strictObject({
      path: documentPath, expectedVersion: version, taskId: itemId,
      patch: z.strictObject({ content: notBlank(content, "Task content cannot be blank.").optional(), completed: z.boolean().optional(), deleted: z.boolean().optional() }),
    }),
    ({ patch }) => Object.values(patch).some((v) => v !== undefined) || "Provide at least one patch field.",
  ),
  velmar_list_resources: z.strictObject({ path: documentPath, includeDeleted }),
  velmar_list_resource_folder: z.strictObject({ path: documentPath }),
  velmar_archive_resources: refineWith(
    z.strictObject({
      path: documentPath, expectedVersion: version,
      resourceIds: z.array(itemId).max(200, "Give at most 200 resource ids.").default([]),
      paths: z
        .array(z.string().min(1, "A path needs at least 1 character.").max(1_024, "A path has at most 1,024 characters.").refine((p) => !p.includes("\0"), "A path cannot hold NUL."))
        .max(500, "Give at most 500 paths.")
        .default([]),
      name: z.string().max(80, "Short label for the archive file, e.g. 'Logo drafts'.").optional(),
      removeResources: z.boolean().default(true),
    }),
    (args) => args.resourceIds.length + args.paths.length > 0 || "Choose resourceIds or paths to archive.",
  ),
  velmar_list_planner: z.strictObject({ date: date.optional() }),
  velmar_schedule_document: z.strictObject({ path: documentPath, date }),
  velmar_unschedule_document: z.strictObject({ path: documentPath, date }),
} as const satisfies Record<ToolName, z.ZodType>;

export type { ToolName };
export type ToolArgs<T extends ToolName> = z.infer<(typeof TOOL_SCHEMAS)[T]>;
