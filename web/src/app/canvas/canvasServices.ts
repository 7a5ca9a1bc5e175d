// The Canvas's stores over the frame's documents: the design store, the
// drafts kept while the app runs, and the native video export and
// narration reads the workspace calls.
import { canvasLimits, checkWalkthroughRecording } from "../../model/canvas";
import { asNativeError, type NativeClient } from "../../platform/native";
import { checkedCall } from "../../platform/native/checkedCall";
import { CanvasDrafts, DesignStore, nativeDesignStorage } from "../../stores/canvas";
import type { DocumentStore } from "../../stores/documentStore";
import type { NarrationAsset, VideoExportRequest } from "../../views/canvas";

export interface CanvasServices {
  store: DesignStore;
  drafts: CanvasDrafts;
  exportVideo(request: VideoExportRequest): Promise<string | null>;
  readNarration(ownerPath: string, audioId: string): Promise<NarrationAsset>;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function narrationAsset(answer: unknown): NarrationAsset | null {
  if (!isObject(answer) || !isObject(answer.asset) || typeof answer.data !== "string") return null;
  const { durationSeconds, sections } = answer.asset;
  if (!finite(durationSeconds) || !Array.isArray(sections)) return null;
  const read = sections.map((s: unknown) =>
    isObject(s) && finite(s.startSeconds) && finite(s.endSeconds) && typeof s.text === "string"
      ? { startSeconds: s.startSeconds, endSeconds: s.endSeconds, text: s.text, title: typeof s.title === "string" ? s.title : "" }
      : null,
  );
  return read.every((s) => s !== null) ? { durationSeconds, sections: read, data: answer.data } : null;
}

export function createCanvasServices(documents: DocumentStore, client: NativeClient, settings: () => { creatorCanvasImageMiB?: unknown; creatorCanvasImageCount?: unknown }): CanvasServices {
  const call = checkedCall(client, (error, command) => asNativeError(error, command));
  const store = new DesignStore(documents, nativeDesignStorage(client), {
    limits: () => canvasLimits(settings()),
    checkRecording: (definition, recording) => void checkWalkthroughRecording(definition, recording),
  });
  return {
    store,
    drafts: new CanvasDrafts(),
    exportVideo: async ({ audioId, outputWidth, outputHeight, ...rest }) =>
      (
        await call("creator_export_video", (v) => (v === null || typeof v === "string" ? { path: v } : null), {
          ...rest,
          ...(outputWidth !== undefined && outputHeight !== undefined ? { outputWidth, outputHeight } : {}),
          ...(audioId !== null ? { audioId } : {}),
        })
      ).path,
    readNarration: (ownerPath, audioId) => call("narration_read", narrationAsset, { ownerPath, audioId }),
  };
}
