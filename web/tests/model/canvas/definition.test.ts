import { describe, expect, it } from "vitest";
import { canvasImageIds, checkCanvasDefinition, DEFINITION_BYTE_LIMIT, jsonBytes, parseCanvasDefinition, type CanvasDefinition } from "../../../src/model/canvas/definition";
import { IMAGE_A, IMAGE_B, walkthrough } from "./fixture";

type Change = (definition: CanvasDefinition) => void;
const form = (d: CanvasDefinition) => d.scenes[0]!;
const board = (d: CanvasDefinition) => d.scenes[1]!;
const node = (d: CanvasDefinition, id: string) => d.scenes.flatMap((scene) => scene.nodes).find((entry) => entry.id === id)!;
const many = <T>(count: number, make: (index: number) => T) => Array.from({ length: count }, (_, index) => make(index));

function verdict(change: Change): string {
  const definition = walkthrough();
  change(definition);
  const checked = checkCanvasDefinition(JSON.parse(JSON.stringify(definition)));
  return checked.ok ? "ok" : checked.message;
}

/** The fixture with filler text nodes, grown to exactly `bytes` of JSON. */
function paddedTo(bytes: number): CanvasDefinition {
  const definition = walkthrough();
  const fillers = many(140, (index) => ({ id: `pad${index}`, kind: "text" as const, label: "p", text: "" }));
  form(definition).nodes.push(...fillers);
  let missing = bytes - jsonBytes(definition)!;
  for (const filler of fillers) {
    const take = Math.min(4_000, missing);
    filler.text = "x".repeat(take);
    missing -= take;
  }
  expect(jsonBytes(definition)).toBe(bytes);
  return definition;
}

describe("canvas definition limits", () => {
  it("takes a definition of exactly 512 KiB of JSON and refuses one byte more", () => {
    expect(checkCanvasDefinition(paddedTo(DEFINITION_BYTE_LIMIT)).ok).toBe(true);
    expect(checkCanvasDefinition(paddedTo(DEFINITION_BYTE_LIMIT + 1))).toEqual({ ok: false, message: "Invalid canvas: definition exceeds 512 KiB" });
  });

  // Each limit at its edge, then one past it.
  it.each<[string, Change, Change]>([
    ["title length", (d) => { d.title = "t".repeat(200); }, (d) => { d.title = "t".repeat(201); }],
    ["identifier length", (d) => { d.id = "a".repeat(64); }, (d) => { d.id = "a".repeat(65); }],
    ["scene count", (d) => { d.scenes.push(...many(18, (i) => ({ ...structuredClone(board(d)), id: `extra${i}` }))); },
      (d) => { d.scenes.push(...many(19, (i) => ({ ...structuredClone(board(d)), id: `extra${i}` }))); }],
    ["step count", (d) => { d.steps.push(...many(97, (i) => ({ ...structuredClone(d.steps[2]!), id: `more${i}` }))); },
      (d) => { d.steps.push(...many(98, (i) => ({ ...structuredClone(d.steps[2]!), id: `more${i}` }))); }],
    ["state keys", (d) => { Object.assign(form(d).initialState, Object.fromEntries(many(62, (i) => [`k${i}`, i]))); },
      (d) => { Object.assign(form(d).initialState, Object.fromEntries(many(63, (i) => [`k${i}`, i]))); }],
    ["node count", (d) => { form(d).nodes.push(...many(395, (i) => ({ id: `n${i}`, kind: "text" as const, label: "n" }))); },
      (d) => { form(d).nodes.push(...many(396, (i) => ({ id: `n${i}`, kind: "text" as const, label: "n" }))); }],
    ["highlights", (d) => { d.steps[0]!.highlight = many(20, () => "name"); }, (d) => { d.steps[0]!.highlight = many(21, () => "name"); }],
    ["cursor move duration", (d) => { (d.steps[0]!.cues[0] as { durationMs: number }).durationMs = 10_000; },
      (d) => { (d.steps[0]!.cues[0] as { durationMs: number }).durationMs = 10_001; }],
    ["state text", (d) => { form(d).initialState.name = "x".repeat(4_000); }, (d) => { form(d).initialState.name = "x".repeat(4_001); }],
    ["speech cue end", (d) => { d.steps[1]!.speechCues = [{ start: 0, length: 24, targetId: "send" }]; },
      (d) => { d.steps[1]!.speechCues = [{ start: 0, length: 25, targetId: "send" }]; }],
    ["step time", (d) => { d.steps[2]!.cues[0]!.atMs = 599_400; }, (d) => { d.steps[2]!.cues[0]!.atMs = 599_401; }],
    ["graph position", (d) => { form(d).nodes.push({ id: "map", kind: "diagram", label: "Map", graph: { nodes: [{ id: "a", label: "A", x: 100, y: 0 }], edges: [] } }); },
      (d) => { form(d).nodes.push({ id: "map", kind: "diagram", label: "Map", graph: { nodes: [{ id: "a", label: "A", x: 100.5, y: 0 }], edges: [] } }); }],
  ])("%s: at the limit is taken, one over is refused", (_name, atLimit, over) => {
    expect(verdict(atLimit)).toBe("ok");
    expect(verdict(over)).not.toBe("ok");
  });

  it.each<[string, Change, string]>([
    ["an unknown member", (d) => { (d as unknown as Record<string, unknown>).extra = 1; }, "Unrecognized key"],
    ["a reserved identifier", (d) => { d.id = "constructor"; }, "Reserved identifier constructor"],
    ["an upper-case image id", (d) => { node(d, "logo").imageId = IMAGE_A.toUpperCase(); }, "Expected a lower-case UUID"],
    ["too many state keys", (d) => { Object.assign(form(d).initialState, Object.fromEntries(many(63, (i) => [`k${i}`, i]))); }, "Too many state keys"],
    ["an infinite number", (d) => { form(d).initialState.count = Infinity; }, "scenes.0.initialState"],
  ])("reports %s with the shape's own text", (_name, change, text) => {
    expect(verdict(change)).toContain(text);
  });

  it("gives the state key refusal as its own sentence", () => {
    expect(verdict((d) => { Object.assign(form(d).initialState, Object.fromEntries(many(63, (i) => [`k${i}`, i]))); })).toBe("Too many state keys");
  });
});

describe("canvas consistency rules", () => {
  it.each<[Change, string]>([
    [(d) => { d.presentation = "collection"; }, "collections need one scene and one empty demonstrate step"],
    [(d) => { board(d).id = "form"; }, "duplicate scene ID"],
    [(d) => { d.steps[1]!.id = "type-name"; }, "duplicate step ID"],
    [(d) => { node(d, "done").id = "send"; }, "duplicate node ID"],
    [(d) => { form(d).actions.push({ id: "submit", key: "sent", value: false }); }, "duplicate action ID"],
    [(d) => { form(d).actions[0]!.value = "yes"; }, "invalid action submit"],
    [(d) => { form(d).actions[0]!.key = "absent"; }, "invalid action submit"],
    [(d) => { node(d, "tray").dropActionId = "submit"; }, "invalid destination tray"],
    [(d) => { node(d, "tray").accepts = ["photos"]; }, "invalid accepted item photos"],
    [(d) => { node(d, "card").accepts = ["card"]; }, "destination binding on non-dropzone card"],
    [(d) => { form(d).nodes.push({ id: "map", kind: "diagram", label: "Map" }); }, "missing graph map"],
    [(d) => { form(d).nodes.push({ id: "map", kind: "diagram", label: "Map", graph: { nodes: [{ id: "a", label: "A", x: 0, y: 0 }], edges: [{ id: "e", from: "a", to: "b" }] } }); }, "invalid graph edge e"],
    [(d) => { form(d).nodes.push({ id: "map", kind: "diagram", label: "Map", graph: { nodes: [{ id: "a", label: "A", x: 0, y: 0 }, { id: "a", label: "B", x: 1, y: 1 }], edges: [] } }); }, "duplicate graph node ID"],
    [(d) => { node(d, "done").graph = { nodes: [{ id: "a", label: "A", x: 0, y: 0 }], edges: [] }; }, "graph on non-diagram done"],
    [(d) => { node(d, "done").parentId = "send"; }, "invalid parent of done"],
    [(d) => { node(d, "root").parentId = "inner"; form(d).nodes.push({ id: "inner", parentId: "root", kind: "panel", label: "Inner" }); }, "parent cycle at root"],
    [(d) => { delete node(d, "logo").imageId; }, "invalid image binding logo"],
    [(d) => { node(d, "done").imageId = IMAGE_B; }, "invalid image binding done"],
    [(d) => { delete node(d, "photos").items; }, "missing gallery items photos"],
    [(d) => { node(d, "photos").items![1]!.id = "one"; }, "duplicate gallery item ID"],
    [(d) => { node(d, "done").visibleWhen = { key: "sent", equals: "yes" }; }, "invalid state condition sent"],
    [(d) => { d.steps[2]!.completeWhen = { key: "name", equals: "Ada" }; }, "invalid state condition name"],
    [(d) => { delete node(d, "send").actionId; }, "missing action for send"],
    [(d) => { node(d, "done").actionId = "submit"; }, "action on non-button done"],
    [(d) => { node(d, "name").stateKey = "sent"; }, "invalid input binding name"],
    [(d) => { node(d, "done").stateKey = "name"; }, "binding on non-input done"],
    [(d) => { d.steps[1]!.sceneId = "elsewhere"; }, "missing scene for press-send"],
    [(d) => { d.steps[0]!.highlight = ["card"]; }, "missing target card"],
    [(d) => { d.steps[1]!.branches = [{ when: { key: "sent", equals: true }, stepId: "type-name" }]; }, "branch must go forward from press-send"],
    [(d) => { d.steps[1]!.speechCues = [{ start: 0, length: 3, targetId: "card" }]; }, "invalid speech range press-send"],
    [(d) => { d.steps[0]!.cues = [{ type: "cursorMove", targetId: "name", durationMs: 300, atMs: 0 }, { type: "activate", targetId: "send", atMs: 100 }]; }, "overlapping cue timing type-name"],
    [(d) => { d.steps[0]!.cues = [{ type: "input", targetId: "send", value: "x" }]; }, "non-input cue send"],
    [(d) => { d.steps[0]!.cues = [{ type: "activate", targetId: "name" }]; }, "non-button activation name"],
    [(d) => { d.steps[2]!.cues = [{ type: "drag", targetId: "photos", sourceId: "card" }]; }, "invalid drag cue photos"],
    [(d) => { delete d.steps[1]!.completeWhen; }, "try step press-send needs a completion condition"],
    [(d) => { d.recording = { audioId: IMAGE_A, sections: [{ stepId: "type-name", sectionIndex: 0 }] }; }, "recording must map every walkthrough step"],
    [(d) => { d.recording = { audioId: IMAGE_A, sections: ["type-name", "type-name", "drag-card"].map((stepId, i) => ({ stepId, sectionIndex: i })) }; }, "invalid recording step map"],
    [(d) => { d.recording = { audioId: IMAGE_A, sections: ["press-send", "type-name", "drag-card"].map((stepId, i) => ({ stepId, sectionIndex: i })) }; }, "recording sections must follow step order"],
    [(d) => {
      d.recording = { audioId: IMAGE_A, sections: d.steps.map((step, i) => ({ stepId: step.id, sectionIndex: i })) };
      d.steps[0]!.branches = [{ when: { key: "sent", equals: true }, stepId: "drag-card" }];
    }, "recorded walkthroughs need a linear route"],
  ])("refuses: %#", (change, reason) => {
    expect(verdict(change)).toBe(`Invalid canvas: ${reason}`);
  });

  it("lists each image once, in the order it first appears", () => {
    expect(canvasImageIds(parseCanvasDefinition(walkthrough()))).toEqual([IMAGE_A, IMAGE_B]);
  });
});
