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

// The core reports who called under `peer`, read from the kernel; the port
// carries its connection identity as the request's `connection`.
const withConnection = (payload: unknown): unknown => {
  if (typeof payload !== "object" || payload === null) return payload;
  const { peer, ...rest } = payload as Record<string, unknown>;
  const connection = typeof peer === "object" && peer !== null ? (peer as Record<string, unknown>).connection : undefined;
  return typeof connection === "string" ? { ...rest, connection } : rest;
};

export const nativeBridgePort: AutomationBridgePort = {
  status: async () => asStatus(await nativeClient.invoke("mcp_status")),
  setEnabled: async (enabled) => asStatus(await nativeClient.invoke("mcp_set_enabled", { enabled })),
  setReady: (ready) => nativeClient.invoke("mcp_set_ready", { ready }),
  claim: async (id, epoch) => (await nativeClient.invoke("mcp_claim_request", { id, epoch })) === true,
  respond: async (id, epoch, answer) =>
    (await nativeClient.invoke("mcp_respond", { id, epoch, result: answer.result ?? null, error: answer.error ? { ...answer.error } : null })) === true,
  requestAttention: async (id, epoch) => (await nativeClient.invoke("mcp_request_attention", { id, epoch })) === true,
  onStatus: (listener) => listenNativeEvent<unknown>("mcp-status", (event) => listener(asStatus(event.payload))),
  onRequest: (listener) => listenNativeEvent<unknown>("mcp-request", (event) => listener(withConnection(event.payload))),
  onCancel: (listener) => listenNativeEvent<AutomationCancel>("mcp-cancel", (event) => listener(event.payload)),
};
