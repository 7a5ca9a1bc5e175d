// Canvas creations as pure records: design files and their rules, limits,
// the safe page, structured Canvas edits and the frame's image loader.
export { checkCanvasDefinition, type CanvasDefinition } from "./definition";
export {
  DAMAGED_DESIGN, HTML_WITH_STRUCTURE, INVALID_ENVELOPE, MAX_DESIGN_CSS, MAX_DESIGN_HTML, MAX_DESIGN_TITLE, MAX_FAVORITES, MAX_SOURCE_PATHS,
  isSafeAbsolutePath, isSafeDocumentPath, validateDesign, type DesignRecord,
} from "./designRecord";
export {
  DESIGN_BODY_END, DESIGN_BODY_START, DESIGNS_FOLDER, FILE_IDENTITY_MISMATCH, FILENAME_MISMATCH, designFileBody, designFileName, designFileText,
  designPath, readDesignFile, type DesignFileParts,
} from "./designFile";
export { IMAGE_SCHEME, NARRATION_NOT_UUID, ONE_NARRATION, designImageIds, htmlImageIds, htmlImageReferences, narrationIds } from "./designImages";
export { MIB, canvasLimits, renderByteLimit, type CanvasLimits } from "./limits";
export { LAZY_IMAGE_STYLE, PAGE_POLICY, RENDER_TOO_LARGE, markLazyImages, renderDesignPage, type PageDesign } from "./safePage";
export { MAX_PATCHES, NODE_FIELDS, STEP_FIELDS, applyCanvasPatches, type CanvasPatch } from "./canvasPatches";
export { designFromReply } from "./reply";
export { canvasImageResource, designResource, type RecognisedResource } from "./designResources";
export { IMAGE_FAILED, IMAGE_LOADING, frameImageLoader } from "./frameImageLoader";
export { NARRATION_VOICES, type NarrationProvider } from "./narrationVoices";
export { INVALID_CHANNEL, MAX_PLAYBACK_MS, checkPlaybackChannel, isFavoriteImageId, makePlaybackChannel, readFrameMessage, type FrameMessage, type InterfaceMessage, type PlaybackState } from "./playbackChannel";
export { FAVORITE_BOX, canvasFrameDocument, type FrameDocumentOptions } from "./frameDocument";
export { FRAME_CONTROLLER_PATH, frameControllerScript } from "./frameControllers";
export { VIDEO_SIZES, videoExportSize, type VideoSize } from "./videoSize";
export { checkWalkthroughRecording, type WalkthroughRecording } from "./recording";
export { SNAPSHOT_TOO_LARGE, canvasSnapshot, type CanvasSnapshotRendering, type SnapshotOptions } from "./snapshot/canvasSnapshot";
export {
  CUES_BEYOND_SECTION, MOVIE_LIMITS, MOVIE_TOO_LARGE, NO_SLIDES, canvasMovie, type CanvasMovieRendering, type MovieRecording,
} from "./snapshot/canvasMovie";
export { MOVIE_STYLE, SNAPSHOT_STYLE } from "./snapshot/snapshotStyle";
