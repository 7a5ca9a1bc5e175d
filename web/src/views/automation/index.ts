// The automation views: the approval prompt and the session-trust strip.
export { ApprovalPrompt, type ApprovalPromptProps } from "./ApprovalPrompt";
export { TrustIndicator, type TrustIndicatorProps } from "./TrustIndicator";
