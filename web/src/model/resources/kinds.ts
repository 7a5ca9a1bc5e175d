// Resource kinds, Canvas image resources and document display names.
import type { ResourceItem, ResourceType } from "./itemTypes";

export const RESOURCE_KINDS: readonly ResourceType[] = ["website", "file", "folder", "app", "contact"];

export function compareResourceKinds(a: ResourceType, b: ResourceType): number {
  return RESOURCE_KINDS.indexOf(a) - RESOURCE_KINDS.indexOf(b);
}

const CANVAS_IMAGE_ID = /^creator-image:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isCanvasImageResource(resource: Pick<ResourceItem, "id" | "type">): boolean {
  return resource.type === "file" && CANVAS_IMAGE_ID.test(resource.id);
}

/** The last segment of a document path without its Markdown or locked-file extension. */
export function displayName(path: string): string {
  const last = path.replace(/\/+$/, "").split("/").pop() ?? "";
  return last.replace(/\.(md|markdown|mdlock)$/i, "");
}

/** Resources that take part in lookups: live, and not placeholders for a missing target. */
export const isLookupResource = (resource: ResourceItem) => !resource.deleted && !resource.ghost;
