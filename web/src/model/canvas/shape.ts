// The shape of a Canvas definition. Every object refuses members it does not
// list, so a definition can never carry data its readers ignore.
import { z } from "zod";

export const MAX_TEXT = 4_000;
export const MAX_STATE_KEYS = 64;
export const MAX_STEP_MS = 600_000;

export const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// Built on the first check, not as the page loads: building its schemas
// costs every start several milliseconds, and most starts check no Canvas.
function build() {
  const RESERVED = new Set(["constructor", "prototype", "__proto__"]);
  const identifier = z
    .string()
    .regex(/^[a-z][a-z0-9_-]{0,63}$/, "Expected an identifier")
    .refine((text) => !RESERVED.has(text), { error: (issue) => `Reserved identifier ${String(issue.input)}` });
  const uuid = z.string().regex(UUID_V4, "Expected a lower-case UUID");

  const text = (min: number, max: number) => z.string().min(min).max(max);
  const integer = (min: number, max: number) => z.number().int().min(min).max(max);

  const stateValue = z.union([z.string().max(MAX_TEXT), z.number(), z.boolean()]);
  const condition = z.strictObject({ key: identifier, equals: stateValue });

  const galleryItem = z.strictObject({ id: identifier, imageId: uuid, title: text(1, 200), caption: text(0, 2_000).optional() });
  const graph = z.strictObject({
    nodes: z.array(z.strictObject({ id: identifier, label: text(1, 200), x: z.number().min(0).max(100), y: z.number().min(0).max(100) })).min(1).max(100),
    edges: z.array(z.strictObject({ id: identifier, from: identifier, to: identifier, label: text(0, 200).optional() })).max(200),
  });

  const node = z.strictObject({
    id: identifier,
    parentId: identifier.optional(),
    kind: z.enum(["stack", "panel", "text", "button", "input", "image", "gallery", "draggable", "dropzone", "diagram"]),
    label: text(1, 500),
    text: text(0, MAX_TEXT).optional(),
    direction: z.enum(["row", "column"]).optional(),
    tone: z.enum(["default", "accent", "muted"]).optional(),
    visibleWhen: condition.optional(),
    selectedWhen: condition.optional(),
    actionId: identifier.optional(),
    stateKey: identifier.optional(),
    imageId: uuid.optional(),
    items: z.array(galleryItem).min(1).max(384).optional(),
    accepts: z.array(identifier).min(1).max(100).optional(),
    dropActionId: identifier.optional(),
    graph: graph.optional(),
  });

  const scene = z.strictObject({
    id: identifier,
    title: text(1, 200),
    initialState: z.record(identifier, stateValue).refine((state) => Object.keys(state).length <= MAX_STATE_KEYS, "Too many state keys"),
    nodes: z.array(node).min(1).max(400),
    actions: z.array(z.strictObject({ id: identifier, key: identifier, value: stateValue })).max(200),
  });

  const atMs = integer(0, MAX_STEP_MS).optional();
  const cue = z.discriminatedUnion("type", [
    z.strictObject({ type: z.literal("cursorMove"), targetId: identifier, durationMs: integer(0, 10_000), atMs }),
    z.strictObject({ type: z.literal("activate"), targetId: identifier, atMs }),
    z.strictObject({ type: z.literal("drag"), targetId: identifier, sourceId: identifier, atMs }),
    z.strictObject({ type: z.literal("input"), targetId: identifier, value: text(0, MAX_TEXT), atMs }),
  ]);

  const step = z.strictObject({
    id: identifier,
    sceneId: identifier,
    narration: text(1, MAX_TEXT),
    highlight: z.array(identifier).max(20),
    cues: z.array(cue).max(40),
    mode: z.enum(["demonstrate", "try"]),
    completeWhen: condition.optional(),
    branches: z.array(z.strictObject({ when: condition, stepId: identifier })).max(20).optional(),
    speechCues: z.array(z.strictObject({ start: integer(0, 3_999), length: integer(1, MAX_TEXT), targetId: identifier })).max(40).optional(),
  });

  return z.strictObject({
    version: z.literal(1),
    id: identifier,
    presentation: z.enum(["walkthrough", "collection"]).optional(),
    title: text(1, 200),
    recording: z
      .strictObject({ audioId: uuid, sections: z.array(z.strictObject({ stepId: identifier, sectionIndex: integer(0, 15) })).min(1).max(16) })
      .optional(),
    scenes: z.array(scene).min(1).max(20),
    steps: z.array(step).min(1).max(100),
  });
}

let built: ReturnType<typeof build> | null = null;
export const definitionShape = () => (built ??= build());
