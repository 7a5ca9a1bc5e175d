// The automation views: the approval prompt, the activity notice and the session-trust strip.
export { ApprovalPrompt, type ApprovalPromptProps } from "./ApprovalPrompt";
export { TrustIndicator, type TrustIndicatorProps } from "./TrustIndicator";
export { ActivityNotice, type ActivityNoticeKind, type ActivityNoticeProps } from "./ActivityNotice";
