// The Canvas mode's pane: the workspace of the current document when it can
// own creations. The view and the Canvas's stores load on first use; until
// both are in, the pane shows that it is loading; if either cannot be fetched,
// it says so and loads again when asked.
import { use } from "react";
import { lazyWithPreload } from "../../ui";
import { LoadFailed, LoadFailureBoundary } from "../loadFailure";
import type { CanvasWorkspaceProps } from "../../views/canvas";
import { CanvasPaneGate } from "../window";
import type { CanvasServicesHandle } from "./canvasLoading";

const CanvasWorkspace = lazyWithPreload<CanvasWorkspaceProps>(() => import("../../views/canvas").then((module) => ({ default: module.CanvasWorkspace })));

type WorkspaceProps = Omit<CanvasWorkspaceProps, "ownerPath" | "store" | "drafts" | "exportVideo" | "readNarration">;

export interface CanvasPaneProps extends WorkspaceProps {
  activeFile: string | null;
  services: CanvasServicesHandle;
}

function LoadedWorkspace({ services, ...workspace }: WorkspaceProps & { ownerPath: string; services: CanvasServicesHandle }) {
  const { store, drafts, exportVideo, readNarration } = use(services.loading());
  return <CanvasWorkspace store={store} drafts={drafts} exportVideo={exportVideo} readNarration={readNarration} {...workspace} />;
}

export function CanvasPane({ activeFile, services, ...workspace }: CanvasPaneProps) {
  const owner = activeFile === null ? null : { path: activeFile, saved: /\.(md|markdown)$/i.test(activeFile), locked: false };
  return (
    <CanvasPaneGate owner={owner}>
      {(allowed) => (
        <LoadFailureBoundary
          fallback={(retry) => (
            <LoadFailed
              what="The Canvas"
              retry={() => {
                CanvasWorkspace.retry().catch(() => undefined);
                services.retry();
                retry();
              }}
              className="canvas-pane-loading"
            />
          )}
        >
          <LoadedWorkspace ownerPath={allowed.path} services={services} {...workspace} />
        </LoadFailureBoundary>
      )}
    </CanvasPaneGate>
  );
}
