export { CanvasDrafts, draftKey, isBlank, newDraft, sameAsSaved, sourceList, type CanvasDraft } from "./canvasDrafts";
export { MAX_CONTEXT_DRAFT_BYTES, canvasContextOf, type ArtworkPreview, type CanvasContext, type ContextInput } from "./canvasContext";
export { designFromReply } from "../../model/canvas";
export { designArtifactCreator, MAX_DESIGNS, type DesignArtifactPort, type DesignClock } from "./designArtifacts";
export { DesignStore, type DesignHandle, type DesignInput, type DesignSource, type DesignStoreOptions, type PatchRequest, type StructuredPatchRequest } from "./designStore";
export { CanvasMedia, type Guard, type PreviewInput } from "./canvasMedia";
export { nativeDesignStorage, type DesignStorage, type ImageFacts, type NarrationFacts, type StoredImage } from "./designStorage";
export {
  SAVE_BESIDE_OWNER, SOURCE_REQUEST_UNAVAILABLE, checkImageJobOwner, checkNarrationJobOwner, creationSource, type ChatReply, type ChatReplyLookup,
  type ChatRunOwner,
} from "./jobOwnership";
export {
  INTERACTIVE_TOO_LARGE, SNAPSHOT_IMAGES_TOO_LARGE, StructuredPreviews, type PreparedCanvas, type SnapshotPreviewOptions,
  type StructuredSnapshotPreview, type StructuredVideoPreview,
} from "./structuredPreviews";
export { DEFAULT_IMAGE_TITLE, IMAGE_INSTRUCTIONS, canvasImageJobs, type ImageJob, type ImageJobCall, type ImageJobDeps } from "./imageJobs";
export { DEFAULT_SOURCE_TITLE, NOT_A_LOCAL_PNG, REFERENCE_SUFFIX, canvasImageAccess, type ImageContent, type StoredImageAsset } from "./imageImports";
export { CHOOSE_PROVIDER, NARRATION_INSTRUCTIONS, OFF_THE_LIST, canvasNarration, type NarrationAssetRecord, type NarrationJob } from "./narrationJobs";
export { canvasCapabilities, creatorCapabilities, type CanvasSettings, type CapabilityDeps, type CapabilityFacts } from "./creatorCapabilities";
export {
  CHANGED_BEFORE_INSPECTION, CHANGED_DURING_INSPECTION, SNAPSHOT_LIMITATIONS, STEP_NEEDS_STRUCTURED, inspectDesign, nativePreviewCapture,
  type InspectionRequest, type PreviewCapture,
} from "./designInspection";
