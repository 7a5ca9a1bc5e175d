import { describe, expect, it } from "vitest";
import { canvasImageIds, checkCanvasDefinition, parseCanvasDefinition } from "../../../src/model/canvas/definition";
import { IMAGE_A, IMAGE_B, walkthrough } from "./fixture";

describe("canvas definition check", () => {
  it("accepts the fixture", () => {
    expect(checkCanvasDefinition(walkthrough())).toEqual({ ok: true, definition: walkthrough() });
    expect(canvasImageIds(parseCanvasDefinition(walkthrough()))).toEqual([IMAGE_A, IMAGE_B]);
  });
});
