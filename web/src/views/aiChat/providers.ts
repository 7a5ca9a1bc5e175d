// The providers the chat offers, their reasoning efforts, and which efforts
// a choice of model allows.
import { CONVERSATION_EFFORTS, type ConversationEffort, type ConversationProvider } from "../../model/conversations";
import type { ProviderStatus } from "../../stores/chatRuns";

export const PROVIDERS: readonly { id: ConversationProvider; label: string; short: string; guide: string }[] = [
  { id: "openai", label: "OpenAI (Codex)", short: "Codex", guide: "https://developers.openai.com/codex/cli" },
  { id: "anthropic", label: "Anthropic (Claude Code)", short: "Claude", guide: "https://docs.anthropic.com/en/docs/claude-code/setup" },
  { id: "gemini", label: "Google (Gemini CLI)", short: "Gemini", guide: "https://github.com/google-gemini/gemini-cli" },
  { id: "xai", label: "xAI (Grok Build)", short: "Grok", guide: "https://docs.x.ai/docs/overview" },
];

export const providerInfo = (id: ConversationProvider) => PROVIDERS.find((p) => p.id === id)!;

const EFFORT_LABELS: Record<ConversationEffort, string> = {
  auto: "Automatic · balanced",
  none: "None",
  minimal: "Minimal",
  low: "Low · faster",
  medium: "Medium",
  high: "High",
  xhigh: "Extra high",
  max: "Max",
  ultra: "Ultra",
};

export function effortLabel(provider: ConversationProvider, effort: ConversationEffort): string {
  return provider === "anthropic" && effort === "auto" ? "Automatic · CLI default" : EFFORT_LABELS[effort];
}

export const hasEffort = (provider: ConversationProvider) => provider === "openai" || provider === "anthropic";

export const EFFORT_TOOLTIPS: Partial<Record<ConversationProvider, string>> = {
  anthropic: "How deeply Claude reasons. Automatic uses the CLI default. Choose a versioned model to select effort. Higher effort can take longer.",
  openai: "How deeply Codex reasons. Automatic uses Medium when supported; otherwise the model's default. Higher effort can take longer.",
};

/** `auto`, then every effort all models in scope support: the chosen model, or all of them. */
export function offeredEfforts(status: ProviderStatus | undefined, model: string): ConversationEffort[] {
  if (!status || status.capabilities?.streaming === false) return ["auto"];
  const models = status.models ?? [];
  const scope = model === "" ? models : models.filter((m) => m.id === model);
  if (scope.length === 0) return ["auto"];
  return ["auto", ...CONVERSATION_EFFORTS.filter((e) => e !== "auto" && scope.every((m) => (m.efforts ?? []).includes(e)))];
}
