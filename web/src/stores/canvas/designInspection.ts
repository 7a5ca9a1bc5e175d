// A saved design rendered as the Canvas shows it and captured by the core as
// an image, so an agent can see what it made. The design must be the version
// the agent read, before and after the capture.
import { asNativeError, NativeClientError, type NativeClient } from "../../platform/native";
import { checkedCall } from "../../platform/native/checkedCall";
import type { Guard } from "./canvasMedia";
import type { DesignHandle, DesignStore } from "./designStore";
import type { ImageContent } from "./imageImports";

export const CHANGED_BEFORE_INSPECTION = "The creation changed. Read its current version before inspection.";
export const CHANGED_DURING_INSPECTION = "The creation changed during inspection. Read and inspect its current version.";
export const STEP_NEEDS_STRUCTURED = "stepIndex is supported only for structured Canvas snapshots.";
export const SNAPSHOT_LIMITATIONS =
  "Static authored view before this step, warm light theme. Gallery starts at item 1. Does not verify live input, cursor timing, playback or interaction performance.";

/** Renders a page offscreen at a size and answers the image. */
export type PreviewCapture = (html: string, width: number, height: number) => Promise<ImageContent>;

export interface InspectionRequest {
  ownerPath: string;
  designId: string;
  expectedVersion: string;
  stepIndex?: number;
  width: number;
  height: number;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function nativePreviewCapture(client: Pick<NativeClient, "invoke">): PreviewCapture {
  const call = checkedCall(client, (error, command) => asNativeError(error, command));
  const image = (v: unknown): ImageContent | null =>
    isObject(v) && typeof v.mimeType === "string" && typeof v.data === "string" ? { mimeType: v.mimeType, data: v.data } : null;
  return (html, width, height) => call("creator_inspect_preview", image, { html, width, height });
}

type Designs = Pick<DesignStore, "open" | "preview" | "structuredSnapshotPreview">;

async function rendered(designs: Designs, handle: DesignHandle, stepIndex: number | undefined, guard: Guard) {
  const { design } = handle;
  if (!design.structured) {
    if (stepIndex !== undefined) throw new NativeClientError("unsupported", STEP_NEEDS_STRUCTURED);
    return { page: await designs.preview(handle.ownerPath, design.html, design.css, design.favoriteImageIds ?? [], guard), facts: {} };
  }
  const step = stepIndex ?? 0;
  const snapshot = await designs.structuredSnapshotPreview(handle.ownerPath, design.structured, { title: design.title, stepIndex: step, screen: true }, guard);
  const facts = {
    scope: snapshot.scope, liveUserState: snapshot.liveUserState, stepIndex: snapshot.stepIndex ?? step,
    ...(snapshot.sceneId !== undefined ? { sceneId: snapshot.sceneId } : {}), limitations: SNAPSHOT_LIMITATIONS,
  };
  return { page: snapshot.page, facts };
}

export async function inspectDesign(designs: Designs, capture: PreviewCapture, request: InspectionRequest, guard: Guard) {
  const { ownerPath, designId, expectedVersion, stepIndex, width, height } = request;
  const handle = await designs.open(ownerPath, designId);
  guard();
  if (handle.version !== expectedVersion) throw new NativeClientError("stale_version", CHANGED_BEFORE_INSPECTION);
  const { page, facts } = await rendered(designs, handle, stepIndex, guard);
  guard();
  const image = await capture(page, width, height);
  guard();
  const after = await designs.open(ownerPath, designId);
  guard();
  if (after.version !== handle.version) throw new NativeClientError("stale_version", CHANGED_DURING_INSPECTION);
  return { version: handle.version, width, height, image, ...facts };
}
