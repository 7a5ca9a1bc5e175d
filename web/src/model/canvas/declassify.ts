// A definition stripped for leaving the application: no recording, a fixed
// id, and stand-in ids for its images, numbered in the order they appear.
import { canvasImageIds, parseCanvasDefinition, publicCanvasImageId } from "./definition";
import type { CanvasDefinition } from "./types";

export { publicCanvasImageId };

export const SHARED_CANVAS_ID = "shared-canvas";

/** The declassified definition, and which private image each public id stands for. */
export function declassifyCanvas(definition: CanvasDefinition): { definition: CanvasDefinition; privateIds: Map<string, string> } {
  const checked = parseCanvasDefinition(definition);
  const publicIds = new Map(canvasImageIds(checked).map((id, index) => [id, publicCanvasImageId(index)]));
  const swap = (id: string) => publicIds.get(id)!;
  const { recording: _recording, ...rest } = structuredClone(checked);
  const declassified: CanvasDefinition = {
    ...rest,
    id: SHARED_CANVAS_ID,
    scenes: rest.scenes.map((scene) => ({
      ...scene,
      nodes: scene.nodes.map((node) => ({
        ...node,
        ...(node.imageId === undefined ? {} : { imageId: swap(node.imageId) }),
        ...(node.items === undefined ? {} : { items: node.items.map((item) => ({ ...item, imageId: swap(item.imageId) })) }),
      })),
    })),
  };
  return { definition: parseCanvasDefinition(declassified), privateIds: new Map([...publicIds].map(([from, to]) => [to, from])) };
}

export function publicCanvasDefinition(definition: CanvasDefinition): CanvasDefinition {
  return declassifyCanvas(definition).definition;
}
