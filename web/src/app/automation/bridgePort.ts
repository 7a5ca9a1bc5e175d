// The page's one view of the automation bridge in the core: the hand-off
// commands and events, by their names. The serving loop talks only to this
// port; tests give it a fake, the frame the native adapter.
import type { AutomationErrorRecord } from "../../stores/automation";

export interface AutomationStatus {
  enabled: boolean;
  ready: boolean;
  epoch: number;
}

/** One tool call handed over by the core ("mcp-request"). */
export interface AutomationRequest {
  id: string;
  tool: string;
  arguments: Record<string, unknown>;
  epoch: number;
  /** Milliseconds since the epoch. */
  expiresAt: number;
  /** Both present for a request from one of the app's own chats. */
  requestId?: string;
  owner?: Record<string, unknown>;
  /** The name an outside client gave itself; shown, never trusted. */
  client?: string;
  /** The core's identity of the outside client's connection; session trust is keyed by it. */
  connection?: string;
}

/** "mcp-cancel": the request of that id and epoch ended in the core. */
export interface AutomationCancel {
  id: string;
  epoch: number;
}

export interface AutomationAnswer {
  result?: unknown;
  error?: AutomationErrorRecord;
}

export type Unsubscribe = () => void;

export interface AutomationBridgePort {
  /** mcp_status */
  status(): Promise<AutomationStatus>;
  /** mcp_set_enabled */
  setEnabled(enabled: boolean): Promise<AutomationStatus>;
  /** mcp_set_ready */
  setReady(ready: boolean): Promise<unknown>;
  /** mcp_claim_request: true when this window now owns the request. */
  claim(id: string, epoch: number): Promise<boolean>;
  /** mcp_respond */
  respond(id: string, epoch: number, answer: AutomationAnswer): Promise<boolean>;
  /** mcp_request_attention: true when the core brought the request to the user's attention. */
  requestAttention(id: string, epoch: number): Promise<boolean>;
  /** "mcp-status" */
  onStatus(listener: (status: AutomationStatus) => void): Promise<Unsubscribe>;
  /** "mcp-request" */
  onRequest(listener: (request: unknown) => void): Promise<Unsubscribe>;
  /** "mcp-cancel" */
  onCancel(listener: (cancel: AutomationCancel) => void): Promise<Unsubscribe>;
}
