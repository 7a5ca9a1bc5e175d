// Which of a document's resources are its designs and its Canvas images.
import type { Resource } from "../documents";
import { isSafeAbsolutePath } from "./designPaths";

const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
const DESIGN_TAIL = new RegExp(`/Designs/(${UUID})\\.md$`);
const IMAGE_TAIL = new RegExp(`/Images/(${UUID})\\.png$`);

export interface RecognisedResource {
  id: string;
  /** The companion folder that holds it. */
  folder: string;
}

function recognise(resource: Resource, tail: RegExp): RecognisedResource | null {
  if (resource.type !== "file" || resource.deleted || resource.ghost || !isSafeAbsolutePath(resource.url)) return null;
  const match = tail.exec(resource.url);
  return match ? { id: match[1]!, folder: resource.url.slice(0, match.index) } : null;
}

export const designResource = (resource: Resource) => recognise(resource, DESIGN_TAIL);
export const canvasImageResource = (resource: Resource) => recognise(resource, IMAGE_TAIL);
