// @vitest-environment node
// Canvas limits, narration references, resource recognisers and structured edits.
import { describe, expect, it } from "vitest";

import {
  MIB, NARRATION_NOT_UUID, ONE_NARRATION, applyCanvasPatches, canvasImageResource, canvasLimits, designResource, narrationIds, renderByteLimit,
  type CanvasPatch,
} from "../../../src/model/canvas";
import type { Resource } from "../../../src/model/documents";
import { AUDIO_ID, DESIGN_ID, IMAGE_A, IMAGE_B, definition } from "./fixtures";

describe("Canvas limits", () => {
  it.each([
    [10, 160], [25, 160], [50, 160], [100, 301], [200, 601], [500, 1501],
  ])("allow a page of %i MiB images up to %i MiB", (imageMiB, pageMiB) => {
    expect(renderByteLimit(canvasLimits({ creatorCanvasImageMiB: imageMiB }))).toBe(pageMiB * MIB);
  });

  it.each([
    [{}, { imageMiB: 50, imageCount: 24 }],
    [{ creatorCanvasImageMiB: 64, creatorCanvasImageCount: "12" }, { imageMiB: 50, imageCount: 24 }],
    [{ creatorCanvasImageMiB: 300, creatorCanvasImageCount: 384 }, { imageMiB: 300, imageCount: 384 }],
  ])("read settings %o as %o", (settings, limits) => {
    expect(canvasLimits(settings)).toEqual(limits);
  });
});

describe("narration references", () => {
  it.each([
    ["none", "<p>x</p>", []],
    ["one, named twice", `<div data-velmar-narration="${AUDIO_ID}"></div><i data-velmar-narration='${AUDIO_ID}'></i>`, [AUDIO_ID]],
  ])("find %s", (_, html, ids) => {
    expect(narrationIds(html)).toEqual(ids);
  });

  it.each([
    ["a value that is not a UUID", `<div data-velmar-narration="intro"></div>`, NARRATION_NOT_UUID],
    ["two recordings", `<div data-velmar-narration="${AUDIO_ID}"></div><div data-velmar-narration="${IMAGE_A}"></div>`, ONE_NARRATION],
  ])("refuse %s", (_, html, message) => {
    expect(() => narrationIds(html)).toThrow(message);
  });
});

describe("resource recognisers", () => {
  const file = (url: string, over: Partial<Resource> = {}): Resource => ({ id: "r", type: "file", title: "t", url, createdAt: new Date(0), ...over });
  it.each([
    ["a design", designResource, file(`/lib/notes/Designs/${DESIGN_ID}.md`), { id: DESIGN_ID, folder: "/lib/notes" }],
    ["a Canvas image", canvasImageResource, file(`/lib/notes/Images/${IMAGE_A}.png`), { id: IMAGE_A, folder: "/lib/notes" }],
    ["a deleted design", designResource, file(`/lib/notes/Designs/${DESIGN_ID}.md`, { deleted: true }), null],
    ["a website", designResource, file(`/lib/notes/Designs/${DESIGN_ID}.md`, { type: "website" }), null],
    ["a path through a hidden folder", designResource, file(`/lib/.x/Designs/${DESIGN_ID}.md`), null],
    ["an upper-case id", designResource, file(`/lib/notes/Designs/${IMAGE_A.toUpperCase()}.md`), null],
  ])("recognise %s", (_, recognise, resource, expected) => {
    expect(recognise(resource)).toEqual(expected);
  });
});

describe("structured Canvas edits", () => {
  const node = (field: "label" | "imageId", before: unknown, after: unknown, id = "hero"): CanvasPatch => ({ kind: "node", sceneId: "home", id, field, before, after });

  it("apply edits whose before values match, leaving the original alone", () => {
    const original = definition();
    const next = applyCanvasPatches(original as never, [node("imageId", IMAGE_A, IMAGE_B), { kind: "step", id: "first", field: "narration", before: "Look.", after: "See." }]);
    expect((next.scenes[0] as { nodes: { imageId?: string }[] }).nodes[0]!.imageId).toBe(IMAGE_B);
    expect((next.steps[0] as { narration: string }).narration).toBe("See.");
    expect(original.scenes[0]!.nodes[0]!.imageId).toBe(IMAGE_A);
  });

  it.each([
    ["no edits", [], "Supply between 1 and 64 canvas edits."],
    ["65 edits", Array.from({ length: 65 }, () => node("label", "Hero", "H")), "Supply between 1 and 64 canvas edits."],
    ["a field that may not change", [{ kind: "node", sceneId: "home", id: "hero", field: "kind", before: "image", after: "text" }], "Unsupported canvas edit."],
    ["the same field twice", [node("label", "Hero", "A"), node("label", "A", "B")], "Duplicate canvas field edit."],
    ["a node that is not there", [node("label", "Hero", "A", "ghost")], "Canvas target missing: ghost"],
    ["a before that no longer matches", [node("label", "Old hero", "A")], "Canvas conflict: hero.label"],
  ])("refuse %s", (_, patches, message) => {
    expect(() => applyCanvasPatches(definition() as never, patches as CanvasPatch[])).toThrow(message);
  });
});
