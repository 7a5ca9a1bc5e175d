export { AiChatPanel, MAX_DRAFT_CHARS, type AiChatPanelProps } from "./AiChatPanel";
export { offeredEfforts, PROVIDERS } from "./providers";
