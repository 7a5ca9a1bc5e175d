// The connection button and the provider settings it opens: provider,
// model, sign-in, refresh, and the switch that lets AI work in the workspace.
import { useState } from "react";
import type { ConversationProvider } from "../../model/conversations";
import { platformWords } from "../../platform/platformWords";
import type { ChatRunSnapshot } from "../../stores/chatRuns";
import { PROVIDERS, providerInfo } from "./providers";

export interface Choice {
  provider: ConversationProvider;
  model: string;
  effort: import("../../model/conversations").ConversationEffort;
}

export interface ProviderBarProps {
  runs: ChatRunSnapshot;
  choice: Choice;
  locked: boolean;
  codingOnly: boolean;
  onProvider(provider: ConversationProvider): void;
  onModel(model: string): void;
  onSignIn(): void;
  onRefresh(): void;
  onEnableControl(): void;
  /** Opens a web address in the browser. */
  openUrl?(url: string): Promise<unknown>;
}

const CUSTOM = "\u0000custom";
const MAX_MODEL_CHARS = 128;

export function providerAvailable(runs: ChatRunSnapshot, provider: ConversationProvider): boolean {
  return runs.supported === true && runs.providers.some((p) => p.provider === provider && p.installed);
}

function stateText(runs: ChatRunSnapshot, provider: ConversationProvider): string {
  if (runs.loading) return "Checking…";
  if (runs.supported === false) return "Desktop app only";
  if (!providerAvailable(runs, provider)) return "Not installed";
  if (!runs.mcpEnabled) return "AI control off";
  return "Ready";
}

export function ProviderBar(props: ProviderBarProps) {
  const { runs, choice } = props;
  const info = providerInfo(choice.provider);
  const status = runs.providers.find((p) => p.provider === choice.provider);
  const available = providerAvailable(runs, choice.provider);
  const [open, setOpen] = useState<boolean | null>(null);
  const [custom, setCustom] = useState(false);
  const [copied, setCopied] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const openGuide = () => {
    setFailure(null);
    props.openUrl?.(info.guide).catch(() => setFailure("The setup guide could not be opened in your browser."));
  };
  const copyCommand = async (command: string) => {
    setFailure(null);
    try {
      await navigator.clipboard.writeText(command);
      setCopied(true);
    } catch {
      setFailure("The sign-in command could not be copied. Select the command above to copy it manually.");
    }
  };
  const shown = open ?? (!runs.loading && !available);
  const state = stateText(runs, choice.provider);
  const dot = runs.loading || !runs.mcpEnabled ? "pending" : available ? "ready" : "error";
  const models = status?.models ?? [];
  const listed = choice.model === "" || models.some((m) => m.id === choice.model);
  const showCustom = custom || !listed;
  return (
    <div className="ai-chat-provider">
      <button
        type="button"
        className="ai-chat-connection"
        aria-expanded={shown}
        title={[info.label, choice.model || "Default model", state].join(" · ")}
        onClick={() => setOpen(!shown)}
      >
        <span className={`ai-chat-dot ai-chat-dot--${dot}`} aria-hidden="true" />
        {info.short}
        {choice.model ? ` · ${choice.model}` : ""}
        {state !== "Ready" ? ` · ${state}` : ""}
      </button>
      {shown ? (
        <div className="ai-chat-provider-settings">
          <label>
            Provider
            <select
              value={choice.provider}
              disabled={props.locked}
              onChange={(event) => props.onProvider(event.target.value as ConversationProvider)}
            >
              {PROVIDERS.map((p) => (
                <option key={p.id} value={p.id} disabled={props.codingOnly && p.id !== "openai"}>
                  {p.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            Model (optional)
            <select
              value={showCustom ? CUSTOM : choice.model}
              disabled={props.locked}
              onChange={(event) => {
                const custom = event.target.value === CUSTOM;
                setCustom(custom);
                if (!custom) props.onModel(event.target.value);
              }}
            >
              <option value="">Account default</option>
              {models.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.label}
                </option>
              ))}
              <option value={CUSTOM}>Custom model…</option>
            </select>
          </label>
          {showCustom ? (
            <label>
              Custom model
              <input
                value={choice.model}
                maxLength={MAX_MODEL_CHARS}
                placeholder="Model name from your provider"
                onChange={(event) => props.onModel(event.target.value)}
              />
            </label>
          ) : null}
          <p className="ai-chat-note">{runs.loading ? "Loading available models…" : (status?.modelCatalogueNote ?? "")}</p>
          <p className="ai-chat-status-line">
            {runs.loading
              ? "Checking installed clients…"
              : runs.supported === false
                ? `AI chat is available in the ${platformWords.desktopApp}.`
                : available
                  ? `${info.label} is installed. Sign in through its official client if needed.`
                  : `Install ${info.label} to use this provider.`}
          </p>
          <div className="ai-chat-row">
            <button type="button" onClick={props.onSignIn}>
              Sign in
            </button>
            <button type="button" onClick={props.onRefresh}>
              Refresh
            </button>
            {props.openUrl ? (
              <button type="button" onClick={openGuide}>
                Setup guide
              </button>
            ) : null}
          </div>
          {status?.loginCommand ? (
            <p className="ai-chat-note">
              Or run in Terminal <code>{status.loginCommand}</code>{" "}
              <button type="button" onClick={() => void copyCommand(status.loginCommand!)}>
                {copied ? "Copied" : "Copy sign-in command"}
              </button>
            </p>
          ) : null}
          {failure ? (
            <p role="alert" className="ai-chat-error">
              {failure}
            </p>
          ) : null}
          <p className="ai-chat-note">
            Uses the selected CLI account and its plan or API billing. Sending hands saved context to the selected provider; changing provider keeps your history.
          </p>
        </div>
      ) : null}
      {!runs.loading && !runs.mcpEnabled ? (
        <div className="ai-chat-enable">
          <strong>Let AI work in your workspace</strong>
          <p>Enable AI control for this app session to let chat read and edit your workspace.</p>
          <button type="button" onClick={props.onEnableControl}>
            Enable AI control
          </button>
        </div>
      ) : null}
      {runs.error ? (
        <p role="alert" className="ai-chat-error">
          {runs.error}
        </p>
      ) : null}
    </div>
  );
}
