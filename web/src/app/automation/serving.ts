// One serving loop per frame, with its approvals and session trust, started
// while the frame serves automation and stopped when it no longer does.
import { useEffect } from "react";
import { ApprovalStore, SessionTrustStore, toolExecutor } from "../../stores/automation";
import { canvasCapabilities, canvasImageAccess, canvasImageJobs, canvasNarration, creationSource, nativePreviewCapture, type ChatReplyLookup, type DesignStore } from "../../stores/canvas";
import type { FrameController } from "../frameController";
import type { AutomationBridgePort } from "./bridgePort";
import { frameWorkspace } from "./frameWorkspace";
import { nativeBridgePort } from "./nativeBridgePort";
import { AutomationRequestServer } from "./requestServer";
import { resourceArchiveClient } from "./resourceArchiveClient";
import { createWorkspaceService } from "./workspaceService";

export interface AutomationServing {
  server: AutomationRequestServer;
  approvals: ApprovalStore;
  trust: SessionTrustStore;
  workspaceKey(): string;
}

/** Whether a chat's tool call may still act: its run is going. */
export type ChatActivity = (requestId: string, owner: Record<string, unknown>) => boolean;

/** The frame's designs as the tools reach them, with what the chat and the Canvas tell them. */
export interface DesignServing {
  store: DesignStore;
  /** The reply a chat request is writing, which a creation it saves records. */
  replyOf: ChatReplyLookup;
  /** Tells the Canvas to show a design of the document it shows. */
  showDesign(ownerPath: string, designId: string): void;
}

export function createAutomationServing(
  frame: FrameController,
  port: AutomationBridgePort = nativeBridgePort,
  isChatActive: ChatActivity = () => false,
  designs?: DesignServing,
): AutomationServing {
  const trust = new SessionTrustStore();
  const approvals = new ApprovalStore(trust);
  const workspaceKey = () => {
    const home = frame.settings.get().homeFolder;
    return typeof home === "string" ? home : "";
  };
  const server = new AutomationRequestServer({
    port,
    executor: toolExecutor(workspaceService(frame, designs)),
    approvals,
    trust,
    isChatActive,
    workspaceKey,
  });
  return { server, approvals, trust, workspaceKey };
}

/**
 * The workspace as the tools reach it, with its designs, its Canvas images and
 * stored narrations, the image and narration jobs the frame's chats start (one
 * per frame: it remembers the images' titles) and what the creative tools can do.
 */
function workspaceService(frame: FrameController, designs: DesignServing | undefined) {
  const deps = { client: frame.client, documents: frame.store };
  const narration = canvasNarration(deps);
  const designFeatures = designs ? {
    designs: designs.store,
    creationSource: (origin: Parameters<typeof creationSource>[2], ownerPath: string) => creationSource(frame.store, designs.replyOf, origin, ownerPath),
    capturePreview: nativePreviewCapture(frame.client),
    showDesign: designs.showDesign,
  } : {};
  return createWorkspaceService(frameWorkspace(frame), {
    archives: resourceArchiveClient(frame.client), images: canvasImageAccess(deps), imageJobs: canvasImageJobs(deps), narration, narrationJobs: narration,
    canvasCapabilities: canvasCapabilities({ client: frame.client, settings: () => frame.settings.get() }), ...designFeatures,
  });
}

/** Serves while `enabled` (the frame ready and not in repair); outside the desktop shell it only logs. */
export function useAutomationRequests(serving: AutomationServing, enabled: boolean): void {
  useEffect(() => {
    if (!enabled) return;
    serving.server.start().catch((error: unknown) => console.info("Automation requests are not served:", error));
    return () => {
      serving.server.stop().catch((error: unknown) => console.info("Automation serving did not stop cleanly:", error));
    };
  }, [serving, enabled]);
}
