import { Suspense, type ReactNode } from "react";

export type CanvasOwner = { path: string; saved: boolean; locked: boolean };

/** Whether a document can own creations: saved, not a chat transcript, not a design file, not locked. */
export function canvasOwnerAllowed(owner: CanvasOwner | null): owner is CanvasOwner {
  if (!owner || !owner.saved || owner.locked || owner.path.endsWith(".mdlock")) return false;
  const folders = owner.path.split("/").slice(0, -1);
  return !folders.includes("Conversations") && !owner.path.includes("/Designs/");
}

/** The canvas pane's frame: the workspace for an allowed owner, else the reason there is none. */
export function CanvasPaneGate({ owner, children }: { owner: CanvasOwner | null; children: (owner: CanvasOwner) => ReactNode }) {
  if (!canvasOwnerAllowed(owner)) return <div className="canvas-pane-empty">Open a saved document from the sidebar to start creating.</div>;
  return <Suspense fallback={<div className="canvas-pane-loading">Loading Canvas…</div>}>{children(owner)}</Suspense>;
}
