// The Canvas definition check: its size, its shape, then the rules that tie
// scenes, nodes, actions, steps and the recording together.
import { definitionShape, MAX_STATE_KEYS, MAX_STEP_MS } from "./shape";
import type { CanvasDefinition, CanvasScene, Condition, StateValue } from "./types";
import { walkthroughRuntime } from "./walkthroughRuntime";

export type * from "./types";

export const DEFINITION_BYTE_LIMIT = 524_288;
const { cueDuration } = walkthroughRuntime();

function refuse(reason: string): never {
  throw new Error(`Invalid canvas: ${reason}`);
}

function unique(ids: string[], reason: string): void {
  if (new Set(ids).size !== ids.length) refuse(reason);
}

const sameType = (value: StateValue | undefined, other: StateValue) => value !== undefined && typeof value === typeof other;
const nodeMap = (scene: CanvasScene) => new Map(scene.nodes.map((node) => [node.id, node]));
const actionIds = (scene: CanvasScene) => new Set(scene.actions.map((action) => action.id));

function checkCondition(scene: CanvasScene, condition: Condition | undefined): void {
  if (condition !== undefined && !sameType(scene.initialState[condition.key], condition.equals)) {
    refuse(`invalid state condition ${condition.key}`);
  }
}

type Rule = (definition: CanvasDefinition) => void;
/** A rule that looks at each scene on its own. */
const perScene = (rule: (scene: CanvasScene) => void): Rule => (definition) => definition.scenes.forEach(rule);

// In the order they are checked: the first broken rule names the refusal.
const rules: Rule[] = [
  (definition) => {
    if (definition.presentation !== "collection") return;
    const step = definition.steps[0]!;
    if (definition.scenes.length !== 1 || definition.steps.length !== 1 || step.mode !== "demonstrate" || step.cues.length > 0 || step.completeWhen !== undefined) {
      refuse("collections need one scene and one empty demonstrate step");
    }
  },
  (definition) => {
    unique(definition.scenes.map((scene) => scene.id), "duplicate scene ID");
    unique(definition.steps.map((step) => step.id), "duplicate step ID");
    for (const scene of definition.scenes) {
      unique(scene.nodes.map((node) => node.id), "duplicate node ID");
      unique(scene.actions.map((action) => action.id), "duplicate action ID");
      if (Object.keys(scene.initialState).length > MAX_STATE_KEYS) refuse("too many state keys");
    }
  },
  perScene((scene) => {
    for (const action of scene.actions) if (!sameType(scene.initialState[action.key], action.value)) refuse(`invalid action ${action.id}`);
  }),
  perScene((scene) => {
    const nodes = nodeMap(scene);
    const actions = actionIds(scene);
    for (const node of scene.nodes) {
      if (node.kind === "dropzone") {
        if (node.accepts === undefined || node.dropActionId === undefined || !actions.has(node.dropActionId)) refuse(`invalid destination ${node.id}`);
        if (new Set(node.accepts).size !== node.accepts.length) refuse(`invalid accepted item ${node.id}`);
        for (const item of node.accepts) if (nodes.get(item)?.kind !== "draggable") refuse(`invalid accepted item ${item}`);
      } else if (node.accepts !== undefined || node.dropActionId !== undefined) {
        refuse(`destination binding on non-dropzone ${node.id}`);
      }
    }
  }),
  perScene((scene) => {
    for (const node of scene.nodes) {
      if (node.kind !== "diagram") {
        if (node.graph !== undefined) refuse(`graph on non-diagram ${node.id}`);
        continue;
      }
      if (node.graph === undefined) refuse(`missing graph ${node.id}`);
      const graphNodes = new Set(node.graph.nodes.map((entry) => entry.id));
      unique(node.graph.nodes.map((entry) => entry.id), "duplicate graph node ID");
      unique(node.graph.edges.map((edge) => edge.id), "duplicate graph edge ID");
      for (const edge of node.graph.edges) if (!graphNodes.has(edge.from) || !graphNodes.has(edge.to)) refuse(`invalid graph edge ${edge.id}`);
    }
  }),
  perScene((scene) => {
    const nodes = nodeMap(scene);
    for (const node of scene.nodes) {
      if (node.parentId === undefined) continue;
      const parent = nodes.get(node.parentId)?.kind;
      if (parent !== "stack" && parent !== "panel") refuse(`invalid parent of ${node.id}`);
    }
    for (const node of scene.nodes) {
      const seen = new Set<string>();
      for (let at: string | undefined = node.id; at !== undefined; at = nodes.get(at)?.parentId) {
        if (seen.has(at)) refuse(`parent cycle at ${node.id}`);
        seen.add(at);
      }
    }
  }),
  perScene((scene) => {
    for (const node of scene.nodes) {
      if ((node.kind === "image") !== (node.imageId !== undefined)) refuse(`invalid image binding ${node.id}`);
      if (node.kind === "gallery") {
        if (node.items === undefined) refuse(`missing gallery items ${node.id}`);
        unique(node.items.map((item) => item.id), "duplicate gallery item ID");
      } else if (node.items !== undefined) {
        refuse(`items on non-gallery ${node.id}`);
      }
    }
  }),
  (definition) => {
    for (const scene of definition.scenes) {
      for (const node of scene.nodes) {
        checkCondition(scene, node.visibleWhen);
        checkCondition(scene, node.selectedWhen);
      }
    }
    for (const step of definition.steps) {
      const scene = definition.scenes.find((candidate) => candidate.id === step.sceneId);
      if (scene === undefined) continue;
      checkCondition(scene, step.completeWhen);
      for (const branch of step.branches ?? []) checkCondition(scene, branch.when);
    }
  },
  perScene((scene) => {
    const actions = actionIds(scene);
    for (const node of scene.nodes) {
      if (node.kind === "button") {
        if (node.actionId === undefined || !actions.has(node.actionId)) refuse(`missing action for ${node.id}`);
      } else if (node.actionId !== undefined) {
        refuse(`action on non-button ${node.id}`);
      }
      if (node.kind === "input") {
        if (node.stateKey === undefined || typeof scene.initialState[node.stateKey] !== "string") refuse(`invalid input binding ${node.id}`);
      } else if (node.stateKey !== undefined) {
        refuse(`binding on non-input ${node.id}`);
      }
    }
  }),
  (definition) => {
    const order = new Map(definition.steps.map((step, index) => [step.id, index]));
    definition.steps.forEach((step, index) => {
      const scene = definition.scenes.find((candidate) => candidate.id === step.sceneId);
      if (scene === undefined) refuse(`missing scene for ${step.id}`);
      const nodes = nodeMap(scene);
      const targets = [...step.highlight, ...step.cues.flatMap((cue) => (cue.type === "drag" ? [cue.targetId, cue.sourceId] : [cue.targetId]))];
      for (const target of targets) if (!nodes.has(target)) refuse(`missing target ${target}`);
      for (const branch of step.branches ?? []) if ((order.get(branch.stepId) ?? -1) <= index) refuse(`branch must go forward from ${step.id}`);
      for (const cue of step.speechCues ?? []) {
        if (cue.start + cue.length > step.narration.length || !nodes.has(cue.targetId)) refuse(`invalid speech range ${step.id}`);
      }
    });
  },
  (definition) => {
    for (const step of definition.steps) {
      const nodes = nodeMap(definition.scenes.find((scene) => scene.id === step.sceneId)!);
      let running = 0;
      for (const cue of step.cues) {
        if (cue.atMs !== undefined && cue.atMs < running) refuse(`overlapping cue timing ${step.id}`);
        running = (cue.atMs ?? running) + cueDuration(cue);
        if (running > MAX_STEP_MS) refuse(`step timing exceeds ten minutes ${step.id}`);
        const target = nodes.get(cue.targetId)!;
        if (cue.type === "input" && target.kind !== "input") refuse(`non-input cue ${cue.targetId}`);
        if (cue.type === "drag" && (nodes.get(cue.sourceId)!.kind !== "draggable" || target.kind !== "dropzone" || !target.accepts!.includes(cue.sourceId))) {
          refuse(`invalid drag cue ${cue.targetId}`);
        }
        if (cue.type === "activate" && target.kind !== "button") refuse(`non-button activation ${cue.targetId}`);
      }
    }
  },
  (definition) => {
    for (const step of definition.steps) if (step.mode === "try" && step.completeWhen === undefined) refuse(`try step ${step.id} needs a completion condition`);
  },
  (definition) => {
    const recording = definition.recording;
    if (recording === undefined) return;
    const steps = definition.steps;
    if (definition.presentation === "collection" || steps.length !== recording.sections.length) refuse("recording must map every walkthrough step");
    const known = new Set(steps.map((step) => step.id));
    const mapped = recording.sections.map((section) => section.stepId);
    if (new Set(mapped).size !== mapped.length || mapped.some((id) => !known.has(id))) refuse("invalid recording step map");
    recording.sections.forEach((section, index) => {
      if (section.stepId !== steps[index]!.id || section.sectionIndex !== index) refuse("recording sections must follow step order");
    });
    if (steps.some((step) => (step.branches ?? []).length > 0)) refuse("recorded walkthroughs need a linear route");
  },
];

/** The UTF-8 size of a value's JSON text, or null when it has none. */
export function jsonBytes(value: unknown): number | null {
  try {
    const text = JSON.stringify(value);
    return text === undefined ? null : new TextEncoder().encode(text).length;
  } catch {
    return null;
  }
}

/** Checks a definition and returns it; throws with the first reason it is refused. */
export function parseCanvasDefinition(value: unknown): CanvasDefinition {
  const bytes = jsonBytes(value);
  if (bytes === null) throw new Error("Invalid canvas: the definition is not JSON");
  if (bytes > DEFINITION_BYTE_LIMIT) throw new Error("Invalid canvas: definition exceeds 512 KiB");
  const parsed = definitionShape().safeParse(value);
  if (!parsed.success) {
    const issue = parsed.error.issues[0]!;
    // Our own refusals read as they are; the library's generic texts need the member's place.
    throw new Error(issue.code === "custom" || issue.path.length === 0 ? issue.message : `${issue.path.join(".")}: ${issue.message}`);
  }
  const definition = parsed.data as CanvasDefinition;
  for (const rule of rules) rule(definition);
  return definition;
}

export function checkCanvasDefinition(value: unknown): { ok: true; definition: CanvasDefinition } | { ok: false; message: string } {
  try {
    return { ok: true, definition: parseCanvasDefinition(value) };
  } catch (error) {
    return { ok: false, message: error instanceof Error ? error.message : "Invalid canvas." };
  }
}

/** The distinct images of image nodes and gallery items, in order of appearance. */
export function canvasImageIds(definition: CanvasDefinition): string[] {
  const ids = new Set<string>();
  for (const scene of definition.scenes) {
    for (const node of scene.nodes) {
      if (node.imageId !== undefined) ids.add(node.imageId);
      for (const item of node.items ?? []) ids.add(item.imageId);
    }
  }
  return [...ids];
}

/** The stand-in id of the n-th distinct image (from 0) of a definition shared without its images. */
export function publicCanvasImageId(index: number): string {
  return `00000000-0000-4000-8000-${String(index + 1).padStart(12, "0")}`;
}
