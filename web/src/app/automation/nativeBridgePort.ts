// The bridge port over the native commands and events. This is the one place
// where the generated command client plugs in; the rest of the page sees
// only the port.
import { nativeClient } from "../../platform/native";
import { listenNativeEvent } from "../../platform/nativeEvents";
import type { AutomationBridgePort, AutomationCancel, AutomationStatus } from "./bridgePort";

const asStatus = (value: unknown): AutomationStatus => {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return { enabled: v.enabled === true, ready: v.ready === true, epoch: typeof v.epoch === "number" ? v.epoch : 0 };
};

export const nativeBridgePort: AutomationBridgePort = {
  status: async () => asStatus(await nativeClient.invoke("mcp_status")),
  setEnabled: async (enabled) => asStatus(await nativeClient.invoke("mcp_set_enabled", { enabled })),
  setReady: (ready) => nativeClient.invoke("mcp_set_ready", { ready }),
  claim: async (id, epoch) => (await nativeClient.invoke("mcp_claim_request", { id, epoch })) === true,
  respond: async (id, epoch, answer) =>
    // The catalogue types `error` as text; the core takes the {code, message} record.
    (await nativeClient.invoke("mcp_respond", { id, epoch, result: answer.result ?? null, error: (answer.error ?? null) as unknown as string | null })) === true,
  requestAttention: async (id, epoch) => (await nativeClient.invoke("mcp_request_attention", { id, epoch })) === true,
  onStatus: (listener) => listenNativeEvent<unknown>("mcp-status", (event) => listener(asStatus(event.payload))),
  onRequest: (listener) => listenNativeEvent<unknown>("mcp-request", (event) => listener(event.payload)),
  onCancel: (listener) => listenNativeEvent<AutomationCancel>("mcp-cancel", (event) => listener(event.payload)),
};
