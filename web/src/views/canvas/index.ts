export { CanvasWorkspace, type CanvasStore, type CanvasWorkspaceProps, type VideoExportRequest } from "./CanvasWorkspace";
export type { NarrationAsset } from "./narrationPlayer";
export type { SelectionRequest } from "./useCreations";
