export { CanvasWorkspace, type CanvasWorkspaceProps } from "./CanvasWorkspace";
