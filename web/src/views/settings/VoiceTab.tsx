// The Voice tab: the default narration provider and its API key, kept by the core.
import { useEffect, useRef, useState } from "react";
import { Row, Section, SelectRow } from "./controls";
import { messageOf, type SettingsServices, type VoiceProvider as Provider } from "./services";
import { platformWords } from "../../platform/platformWords";

const PROVIDERS: readonly { value: Provider; label: string }[] = [
  { value: "gemini", label: "Gemini" },
  { value: "grok", label: "Grok (xAI)" },
  { value: "openai", label: "OpenAI" },
];
const NAMES: Record<Provider, string> = { gemini: "Gemini", grok: "Grok", openai: "OpenAI" };
const PLACEHOLDERS: Record<Provider, string> = {
  grok: "Paste an API key from the xAI console",
  openai: "Paste an API key from OpenAI Platform",
  gemini: "Paste an API key from Google AI Studio",
};
const BILLING = " API usage is billed separately from your chat subscription.";
const ABOUT: Record<Provider, string> = {
  grok: "Grok offers expressive voices and speech tags for pauses, emphasis and softer delivery. Only the narration text and selected delivery are sent to xAI.",
  openai: "GPT-4o Mini TTS offers 13 voices and delivery instructions for tone, pace and emotion. Only the narration script and delivery instructions are sent to OpenAI. Your ChatGPT or Codex login does not provide API access.",
  gemini: "Flash TTS is used for narration; Flash-Lite is available for economical previews. Only the narration script and delivery instructions are sent to Google.",
};

const isProvider = (value: unknown): value is Provider => value === "gemini" || value === "grok" || value === "openai";

export function narrationLine(loaded: boolean, provider: Provider, configured: boolean | null): string {
  const name = NAMES[provider];
  if (!loaded) return "Loading voice settings…";
  if (configured === null) return `${name} connection has not been checked.`;
  if (configured) return `${name} key saved. Ask AI chat to narrate a Canvas creation.`;
  return `Add ${provider === "openai" ? "an" : "a"} ${name} API key to enable narration.`;
}

export function VoiceTab({ active, narration }: { active: boolean; narration: SettingsServices["narration"] }) {
  const [loaded, setLoaded] = useState(false);
  const [provider, setProvider] = useState<Provider>("gemini");
  const [configured, setConfigured] = useState<boolean | null>(null);
  const [key, setKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Every operation takes a number; a result is dropped once another has started.
  const sequence = useRef(0);

  const configuredOf = (answer: unknown) => (answer as { configured?: unknown } | null)?.configured === true;

  useEffect(() => {
    if (!active) {
      setKey("");
      return;
    }
    const mine = ++sequence.current;
    setError(null);
    void (async () => {
      try {
        const first = (await narration.status(false)) as { preferredProvider?: unknown } | null;
        if (sequence.current !== mine) return;
        const chosen = isProvider(first?.preferredProvider) ? first.preferredProvider : "gemini";
        setProvider(chosen);
        setConfigured(configuredOf(first));
        setLoaded(true);
        const refreshed = await narration.status(true, chosen);
        if (sequence.current === mine) setConfigured(configuredOf(refreshed));
      } catch (reason) {
        if (sequence.current === mine) setError(messageOf(reason, "Voice setup could not be loaded."));
      }
    })();
  }, [active, narration]);

  const run = async (work: (mine: number) => Promise<void>) => {
    const mine = ++sequence.current;
    setBusy(true);
    setError(null);
    try {
      await work(mine);
    } finally {
      if (sequence.current === mine) setBusy(false);
    }
  };

  const choose = (next: Provider) =>
    run(async (mine) => {
      try {
        await narration.setProvider(next);
      } catch {
        if (sequence.current === mine) setError("Voice provider could not be selected.");
        return;
      }
      if (sequence.current !== mine) return;
      setProvider(next);
      setConfigured(null);
      try {
        const answer = await narration.status(true, next);
        if (sequence.current === mine) setConfigured(configuredOf(answer));
      } catch {
        if (sequence.current === mine) setError(`Voice setup could not access the ${platformWords.keyring}.`);
      }
    });

  const save = (clear: boolean) =>
    run(async (mine) => {
      const typed = key;
      setKey("");
      try {
        if (clear) await narration.clearKey(provider);
        else await narration.setKey(typed, provider);
        if (sequence.current === mine) setConfigured(!clear);
      } catch {
        if (sequence.current === mine) setError("Voice setup could not be saved.");
      }
    });

  const disabled = !loaded || busy;
  return (
    <Section title="Canvas narration">
      <p className="settings-muted">Generate spoken explanations with Gemini, Grok or OpenAI and save recordings in your document’s Resources. Any chat model can use any voice provider.</p>
      <SelectRow label="Default voice provider" value={provider} options={PROVIDERS} disabled={disabled} onChange={(next) => void choose(next)} />
      <p className="settings-muted">This choice is saved for new narration. Ask for a specific provider in chat to override it. Each provider keeps its own API key.</p>
      <p className="settings-muted">{ABOUT[provider] + BILLING}</p>
      <Row label={`${NAMES[provider]} API key`}>
        <input
          type="password"
          aria-label={`${NAMES[provider]} API key`}
          placeholder={configured ? `Key saved in the ${platformWords.keyring}` : PLACEHOLDERS[provider]}
          value={key}
          disabled={disabled}
          onChange={(event) => setKey(event.target.value)}
        />
        <button type="button" className="dialog-button" disabled={disabled || key.trim() === ""} onClick={() => void save(false)}>
          {busy ? "Saving…" : "Save key"}
        </button>
        <button type="button" className="dialog-button" disabled={disabled || configured !== true} onClick={() => void save(true)}>
          Disconnect
        </button>
      </Row>
      <p className="settings-muted" aria-live="polite">
        {narrationLine(loaded, provider, configured)}
      </p>
      {error ? (
        <p className="settings-error" role="alert">
          {error}
        </p>
      ) : null}
      <p className="settings-muted">Recordings are reused during playback. Unchanged sections using the same provider and delivery are reused when revising a script. Chat Read aloud continues to use your installed voice.</p>
    </Section>
  );
}
