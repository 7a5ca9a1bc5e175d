// The Canvas's stores, made when the Canvas is first shown or a design first
// asked for: the frame holds only this handle, not the stores' modules.
import type { NativeClient } from "../../platform/native";
import type { DocumentStore } from "../../stores/documentStore";
import { onFirstUse, type OnFirstUse } from "../onFirstUse";
import type { CanvasServices } from "./canvasServices";

export type CanvasServicesHandle = OnFirstUse<CanvasServices>;

export function canvasServicesOnFirstUse(
  documents: DocumentStore,
  client: NativeClient,
  settings: () => { creatorCanvasImageMiB?: unknown; creatorCanvasImageCount?: unknown },
): CanvasServicesHandle {
  return onFirstUse(() => import("./canvasServices").then((module) => module.createCanvasServices(documents, client, settings)));
}
