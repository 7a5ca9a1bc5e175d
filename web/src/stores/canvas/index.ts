export { CanvasDrafts, canvasContextOf, newDraft, referencedImageIds, MAX_CONTEXT_DRAFT_BYTES, type CanvasContext, type CanvasDraft } from "./canvasDrafts";
export { designFromReply } from "../../model/canvas";
export { designArtifactCreator, MAX_DESIGNS, type DesignArtifactPort, type DesignClock } from "./designArtifacts";
