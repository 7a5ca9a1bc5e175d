// Small edits of a structured Canvas, each naming the value it expects to
// replace, so an edit made against an older read fails instead of landing.
import { canonicalJson } from "../documents";
import { checkCanvasDefinition, type CanvasDefinition } from "./definition";

export const NODE_FIELDS = ["label", "text", "tone", "direction", "imageId", "items", "graph", "accepts", "dropActionId"] as const;
export const STEP_FIELDS = ["narration", "highlight", "cues", "branches", "speechCues"] as const;
export const MAX_PATCHES = 64;

export type CanvasPatch =
  | { kind: "node"; sceneId: string; id: string; field: (typeof NODE_FIELDS)[number]; before?: unknown; after?: unknown }
  | { kind: "step"; id: string; field: (typeof STEP_FIELDS)[number]; before?: unknown; after?: unknown };

type Entity = Record<string, unknown> & { id: string };

const sameJson = (a: unknown, b: unknown) => canonicalJson(a ?? null) === canonicalJson(b ?? null);

function target(definition: CanvasDefinition, patch: CanvasPatch): Entity {
  const candidates =
    patch.kind === "node" ? (definition.scenes as unknown as { id: string; nodes: Entity[] }[]).find((s) => s.id === patch.sceneId)?.nodes : (definition.steps as unknown as Entity[]);
  const entity = candidates?.find((candidate) => candidate.id === patch.id);
  if (!entity) throw new Error(`Canvas target missing: ${patch.id}`);
  return entity;
}

/** The definition with every patch applied, checked again as a whole; the first refusal throws. */
export function applyCanvasPatches(definition: CanvasDefinition, patches: readonly CanvasPatch[]): CanvasDefinition {
  if (!Array.isArray(patches) || patches.length < 1 || patches.length > MAX_PATCHES) throw new Error("Supply between 1 and 64 canvas edits.");
  const next = structuredClone(definition);
  const seen = new Set<string>();
  for (const patch of patches) {
    const fields: readonly string[] = patch.kind === "node" ? NODE_FIELDS : patch.kind === "step" ? STEP_FIELDS : [];
    if (!fields.includes(patch.field)) throw new Error("Unsupported canvas edit.");
    const key = JSON.stringify([patch.kind, patch.kind === "node" ? patch.sceneId : "", patch.id, patch.field]);
    if (seen.has(key)) throw new Error("Duplicate canvas field edit.");
    seen.add(key);
    const entity = target(next, patch);
    if (!sameJson(entity[patch.field], patch.before)) throw new Error(`Canvas conflict: ${patch.id}.${patch.field}`);
    if (patch.after === undefined || patch.after === null) delete entity[patch.field];
    else entity[patch.field] = structuredClone(patch.after);
  }
  const checked = checkCanvasDefinition(next);
  if (!checked.ok) throw new Error(checked.message);
  return checked.definition;
}
