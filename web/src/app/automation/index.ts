// The frame's side of automation: the bridge port, the serving loop, the
// workspace service and the overlay that shows approvals.
export type { AutomationBridgePort, AutomationRequest, AutomationStatus } from "./bridgePort";
export { AutomationOverlay } from "./AutomationOverlay";
export { createAutomationServing, useAutomationRequests, type AutomationServing, type ChatActivity, type DesignServing } from "./serving";
