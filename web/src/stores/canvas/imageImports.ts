// Canvas images the automation tools read, and local PNG files of a
// document's resources brought into its Canvas images. The core reads the
// source itself, within its grants; the page only names it.
import type { Resource } from "../../model/documents";
import { asNativeError, NativeClientError } from "../../platform/native";
import { checkedCall } from "../../platform/native/checkedCall";
import type { ImageJobCall, ImageJobDeps } from "./imageJobs";
import { canvasReference, imageResourceId, listResourceOnce } from "./imageResources";

export const NOT_A_LOCAL_PNG = "Choose an existing local PNG image from this document's Resources.";
export const DEFAULT_SOURCE_TITLE = "Image";
export const REFERENCE_SUFFIX = " · Canvas reference";

export interface StoredImageAsset {
  id: string;
  path: string;
  mimeType: string;
}

export interface ImageContent {
  mimeType: string;
  data: string;
}

type Answer = Record<string, unknown>;
const isAnswer = (v: unknown): v is Answer => typeof v === "object" && v !== null && !Array.isArray(v);
const imageAsset = (v: unknown): StoredImageAsset | null =>
  isAnswer(v) && typeof v.id === "string" && typeof v.path === "string" && typeof v.mimeType === "string" ? { id: v.id, path: v.path, mimeType: v.mimeType } : null;
const imageContent = (v: unknown): ImageContent | null =>
  isAnswer(v) && typeof v.mimeType === "string" && typeof v.data === "string" ? { mimeType: v.mimeType, data: v.data } : null;

/** A live file resource naming a PNG by an absolute path; anything else cannot be imported. */
function localPng(resources: readonly Resource[], resourceId: string): Resource {
  const found = resources.find((each) => each.id === resourceId);
  const usable = found !== undefined && found.deleted !== true && found.type === "file"
    && found.url.startsWith("/") && !found.url.includes("\0") && found.url.toLowerCase().endsWith(".png");
  if (!usable) throw new NativeClientError("unsupported", NOT_A_LOCAL_PNG);
  return found;
}

export function canvasImageAccess(deps: Pick<ImageJobDeps, "client" | "documents" | "newId" | "now">) {
  const call = checkedCall(deps.client, (error, command) => asNativeError(error, command));
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const now = deps.now ?? (() => Date.now());

  return {
    async readImage(ownerPath: string, imageId: string, ctx: ImageJobCall): Promise<ImageContent> {
      const image = await call("creator_read_image", imageContent, { ownerPath, imageId });
      ctx.check();
      return image;
    },

    async importImage(args: Record<string, unknown>, ctx: ImageJobCall) {
      const { ownerPath, resourceId } = args as { ownerPath: string; resourceId: string };
      const documentId = await deps.documents.load(ownerPath, "refresh-if-clean");
      ctx.check();
      const source = localPng(deps.documents.get(documentId)?.metadata.resources ?? [], resourceId);
      const asset = await call("creator_import_image", imageAsset, { ownerPath, sourcePath: source.url, imageId: newId() });
      ctx.check();
      const title = source.title.trim() === "" ? DEFAULT_SOURCE_TITLE : source.title;
      await listResourceOnce(deps.documents, documentId, {
        id: imageResourceId(asset.id), type: "file", title: `${title}${REFERENCE_SUFFIX}`, url: asset.path, createdAt: new Date(now()),
      });
      return { ...asset, imageId: asset.id, canvasReference: canvasReference(asset.id) };
    },
  };
}
