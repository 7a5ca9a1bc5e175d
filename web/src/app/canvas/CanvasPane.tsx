// The Canvas mode's pane: the workspace of the current document when it can
// own creations, loaded on first use.
import { lazyWithPreload } from "../../ui";
import type { CanvasWorkspaceProps } from "../../views/canvas";
import { CanvasPaneGate } from "../window";

const CanvasWorkspace = lazyWithPreload<CanvasWorkspaceProps>(() => import("../../views/canvas").then((module) => ({ default: module.CanvasWorkspace })));

export interface CanvasPaneProps extends Omit<CanvasWorkspaceProps, "ownerPath"> {
  activeFile: string | null;
}

export function CanvasPane({ activeFile, ...workspace }: CanvasPaneProps) {
  const owner = activeFile === null ? null : { path: activeFile, saved: /\.(md|markdown)$/i.test(activeFile), locked: false };
  return <CanvasPaneGate owner={owner}>{(allowed) => <CanvasWorkspace ownerPath={allowed.path} {...workspace} />}</CanvasPaneGate>;
}
