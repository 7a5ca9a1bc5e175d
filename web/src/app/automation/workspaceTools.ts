// The tools over the frame's workspace: its designs, its Canvas images and
// stored narrations, the image and narration jobs the frame's chats start
// (one per frame: it remembers the images' titles) and what the creative
// tools can do. Loaded with the first tool call, not with the frame.
import { toolExecutor, type ToolExecutor } from "../../stores/automation";
import { canvasCapabilities, canvasImageAccess, canvasImageJobs, canvasNarration, creationSource, nativePreviewCapture } from "../../stores/canvas";
import type { FrameController } from "../frameController";
import { frameWorkspace } from "./frameWorkspace";
import { resourceArchiveClient } from "./resourceArchiveClient";
import type { DesignServing } from "./serving";
import { createWorkspaceService } from "./workspaceService";

export async function workspaceTools(frame: FrameController, designs: DesignServing | undefined): Promise<ToolExecutor> {
  const deps = { client: frame.client, documents: frame.store };
  const narration = canvasNarration(deps);
  const designFeatures = designs ? {
    designs: await designs.store(),
    creationSource: (origin: Parameters<typeof creationSource>[2], ownerPath: string) => creationSource(frame.store, designs.replyOf, origin, ownerPath),
    capturePreview: nativePreviewCapture(frame.client),
    showDesign: designs.showDesign,
  } : {};
  return toolExecutor(createWorkspaceService(frameWorkspace(frame), {
    archives: resourceArchiveClient(frame.client), images: canvasImageAccess(deps), imageJobs: canvasImageJobs(deps), narration, narrationJobs: narration,
    canvasCapabilities: canvasCapabilities({ client: frame.client, settings: () => frame.settings.get() }), ...designFeatures,
  }));
}
