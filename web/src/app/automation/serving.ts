// One serving loop per frame, with its approvals and session trust, started
// while the frame serves automation and stopped when it no longer does.
import { useEffect } from "react";
import { ApprovalStore } from "../../stores/automation/approvals";
import type { ToolExecutor } from "../../stores/automation/executor";
import { SessionTrustStore } from "../../stores/automation/sessionTrust";
import type { ChatReplyLookup, DesignStore } from "../../stores/canvas";
import type { FrameController } from "../frameController";
import { onFirstUse } from "../onFirstUse";
import type { AutomationBridgePort } from "./bridgePort";
import { nativeBridgePort } from "./nativeBridgePort";
import { AutomationRequestServer } from "./requestServer";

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
  /** The frame's one design store, which may load first. */
  store(): Promise<DesignStore>;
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
    executor: toolsOnFirstCall(() => import("./workspaceTools").then((module) => module.workspaceTools(frame, designs))),
    approvals,
    trust,
    isChatActive,
    workspaceKey,
  });
  return { server, approvals, trust, workspaceKey };
}

/**
 * The tools load with the first call the loop hands on, not with the frame: a
 * call that comes while they load waits for them.
 */
export function toolsOnFirstCall(load: () => Promise<ToolExecutor>): ToolExecutor {
  const tools = onFirstUse(load);
  return { execute: async (tool, args, options) => (await tools.load()).execute(tool, args, options) };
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
