export {
  activeJobCount,
  ChatRunManager,
  CHECKPOINT_INTERVAL_MS,
  DISPLAY_INTERVAL_MS,
  MAX_ACTIVE,
  MAX_FINISHED,
  MAX_REPLY_BYTES,
  MAX_RUNNING,
  type ChatJob,
  type ChatRunDeps,
  type ChatRunSnapshot,
  type EnqueueRequest,
  type Enqueued,
  type Execution,
  type JobState,
} from "./chatRunManager";
export { buildPrompt, MAX_PROMPT_BYTES, type ChatProfile, type PromptInput } from "./prompt";
export type { AgentStatus, AutomationState, ChatRunPort, ProviderModel, ProviderStatus, RunEvent, RunOwner, RunRequest, RunResult } from "./port";
export { nativeChatRunPort } from "./nativePort";
export * as chatRunTexts from "./texts";
export { aiErrorText } from "./texts";
export { CONTINUATION_MESSAGE } from "./promptTexts";
export { chatRunManager } from "./lookup";
export { useChatRuns, useConversationJob } from "./hooks";
