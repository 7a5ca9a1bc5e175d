// The native storage a design store uses: the designs folder, Canvas image
// bytes, facts and previews, narration facts and new HTML files. Each
// operation is optional, as a workspace may lack it; answers are checked
// against their exact shape before anything uses them.
import { asNativeError, type NativeClient } from "../../platform/native";
import { checkedCall } from "../../platform/native/checkedCall";

export interface StoredImage {
  mimeType: string;
  /** Base64 bytes. */
  data: string;
}

export interface ImageFacts {
  bytes: number;
  revision: string;
}

export interface NarrationFacts {
  id: string;
  durationSeconds: number;
  sections: { text: string; startSeconds: number; endSeconds: number }[];
}

export interface DesignStorage {
  directory(ownerPath: string, create: boolean): Promise<{ directory: string | null; paths: string[] }>;
  readImage?(ownerPath: string, imageId: string): Promise<StoredImage>;
  /** Null when this workspace cannot tell an image's facts. */
  imageInfo?(ownerPath: string, imageId: string): Promise<ImageFacts | null>;
  readDisplayPreview?(ownerPath: string, imageId: string): Promise<StoredImage>;
  readNarration?(ownerPath: string, audioId: string): Promise<NarrationFacts>;
  createExclusive?(path: string, contents: string): Promise<void>;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const image = (v: unknown): StoredImage | null =>
  isObject(v) && typeof v.mimeType === "string" && typeof v.data === "string" ? { mimeType: v.mimeType, data: v.data } : null;
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function narration(v: unknown): NarrationFacts | null {
  const asset = isObject(v) ? v.asset : null;
  if (!isObject(asset) || typeof asset.id !== "string" || !finite(asset.durationSeconds) || !Array.isArray(asset.sections)) return null;
  const sections = asset.sections.map((s: unknown) =>
    isObject(s) && typeof s.text === "string" && finite(s.startSeconds) && finite(s.endSeconds) ? { text: s.text, startSeconds: s.startSeconds, endSeconds: s.endSeconds } : null,
  );
  return sections.every((s) => s !== null) ? { id: asset.id, durationSeconds: asset.durationSeconds, sections } : null;
}

export function nativeDesignStorage(client: NativeClient): DesignStorage {
  const call = checkedCall(client, (error, command) => asNativeError(error, command));
  return {
    directory: (ownerPath, create) =>
      call("design_artifact_directory", (v) =>
        isObject(v) && (v.directory === null || typeof v.directory === "string") && Array.isArray(v.paths) && v.paths.every((p) => typeof p === "string")
          ? { directory: v.directory as string | null, paths: v.paths as string[] }
          : null, { ownerPath, create }),
    readImage: (ownerPath, imageId) => call("creator_read_image", image, { ownerPath, imageId }),
    imageInfo: async (ownerPath, imageId) => {
      try {
        return await call("creator_image_info", (v) => (isObject(v) && finite(v.bytes) && v.bytes >= 0 && typeof v.revision === "string" ? { bytes: v.bytes, revision: v.revision } : null), { ownerPath, imageId });
      } catch (error) {
        // A core without image facts still serves the images themselves.
        if ((error as { code?: unknown }).code === "unsupported") return null;
        throw error;
      }
    },
    readDisplayPreview: (ownerPath, imageId) => call("creator_read_thumbnail", image, { ownerPath, imageId, displayPreview: true }),
    readNarration: (ownerPath, audioId) => call("narration_read", narration, { ownerPath, audioId, metadataOnly: true }),
    createExclusive: async (path, contents) => void (await client.createTextFileExclusive(path, contents)),
  };
}
