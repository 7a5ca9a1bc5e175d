// The run manager's port over the native commands and events.
import { nativeClient } from "../../platform/native";
import { listenNativeEvent } from "../../platform/nativeEvents";
import type { AgentStatus, AutomationState, ChatRunPort, RunResult } from "./port";

const record = (value: unknown): Record<string, unknown> => (typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {});

const asAutomation = (value: unknown): AutomationState => {
  const v = record(value);
  return { enabled: v.enabled === true, ready: v.ready === true, epoch: typeof v.epoch === "number" ? v.epoch : 0 };
};

const asAgentStatus = (value: unknown): AgentStatus => {
  const v = record(value);
  return { providers: Array.isArray(v.providers) ? (v.providers as AgentStatus["providers"]) : [], supported: v.supported === true };
};

const asRunResult = (value: unknown): RunResult => {
  const v = record(value);
  const continuation = v.continuation === "native" || v.continuation === "history" ? v.continuation : undefined;
  return { text: typeof v.text === "string" ? v.text : "", ...(continuation ? { continuation } : {}) };
};

export const nativeChatRunPort: ChatRunPort = {
  status: async () => asAgentStatus(await nativeClient.invoke("ai_cli_status")),
  run: async (request) => asRunResult(await nativeClient.invoke("ai_cli_run", { ...request, owner: { ...request.owner } })),
  cancel: (requestId) => nativeClient.invoke("ai_cli_cancel", { requestId }),
  login: (provider) => nativeClient.invoke("ai_cli_login", { provider }),
  automationStatus: async () => asAutomation(await nativeClient.invoke("mcp_status")),
  setAutomationEnabled: async (enabled) => asAutomation(await nativeClient.invoke("mcp_set_enabled", { enabled })),
  onAutomationStatus: (listener) => listenNativeEvent<unknown>("mcp-status", (event) => listener(asAutomation(event.payload))),
  onRunEvent: (listener) => listenNativeEvent<unknown>("ai-run-event", (event) => listener(event.payload)),
};
