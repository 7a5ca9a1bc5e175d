// The automation tools on the page: their catalogue and arguments, the
// executor over the workspace service, the approval rules and wording, and
// the pending approvals and session trust the frame shows.
export { McpAutomationError, errorRecord, type AutomationErrorRecord } from "./errors";
export { TOOL_NAMES, isReadOnlyTool, isToolName, toolAnnotations, toolArguments, type ToolAnnotations } from "./catalogue";
export type { ToolArgs, ToolName } from "./toolSchemas";
export { toolExecutor, type ExecuteOptions, type ToolExecutor } from "./executor";
export { acceptableDocumentPath, acceptableFolderPath, fileName, isInside, PATH_LIMIT } from "./workspacePaths";
export type * from "./service";
export { approvalWording, isCreativeTool, isSessionTrustable, toolNeedsApproval, type ApprovalWording } from "./approvalRules";
export { ApprovalStore, type ApprovalOutcome, type PendingApproval } from "./approvals";
export { SessionTrustStore, type SessionKey, type TrustedSession } from "./sessionTrust";
