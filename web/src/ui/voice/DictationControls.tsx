// The AI chat's voice controls: dictate into the draft, finish or cancel,
// read the last reply aloud or interrupt it, and take the words of a
// dictation that ended in an error. The chat panel mounts them.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { voiceClient, type VoiceClient, type VoiceStatus } from "../../platform/native";
import { DictationController, MAX_VOICE_TEXT_BYTES, utf8Bytes, voiceCoordinator, type VoiceCoordinator } from "../../stores/voice";
import "./voice.css";
import { platformWords } from "../../platform/platformWords";

export const DICTATION_OWNER_ID = "ai-chat-dictation";

export interface DictationControlsProps {
  /** The conversation document's id; empty while the chat cannot take text. */
  ownerKey: string;
  onText(text: string): void;
  /** The last finished assistant reply. */
  replyText?: string;
  disabled?: boolean;
  /** Swapped by tests. */
  client?: VoiceClient;
  coordinator?: VoiceCoordinator;
}

function randomId(): string {
  return crypto.randomUUID();
}

export function DictationControls({ ownerKey, onText, replyText, disabled = false, client = voiceClient, coordinator = voiceCoordinator }: DictationControlsProps) {
  const [status, setStatus] = useState<VoiceStatus | null>(null);
  const textTarget = useMemo(() => ({ current: onText }), []);
  textTarget.current = onText;
  const controller = useMemo(
    () =>
      new DictationController(DICTATION_OWNER_ID, {
        client,
        coordinator,
        newSessionId: randomId,
        setTimeout: (fn, ms) => window.setTimeout(fn, ms),
        clearTimeout: (handle) => window.clearTimeout(handle as number),
        onText: (text) => textTarget.current(text),
      }),
    [client, coordinator, textTarget],
  );
  // Strict mode unmounts and mounts again: the controller must rejoin the voice.
  useEffect(() => {
    controller.attach();
    return () => controller.dispose();
  }, [controller]);
  useEffect(() => controller.setOwnerKey(ownerKey), [controller, ownerKey]);
  useEffect(() => {
    let live = true;
    client.status().then(
      (answer) => live && setStatus(answer),
      () => live && setStatus(null),
    );
    return () => {
      live = false;
    };
  }, [client]);
  const snapshot = useSyncExternalStore(
    (listener) => controller.subscribe(listener),
    () => controller.snapshot(),
  );

  const { state, transcript, transcriptOwner, error } = snapshot;
  const dictating = state === "starting" || state === "listening" || state === "finishing";
  const onDevice = status?.onDevice === true;
  const canRead = !!replyText && state === "idle" && status?.readback === true && utf8Bytes(replyText) <= MAX_VOICE_TEXT_BYTES;

  return (
    <div className="dictation-controls">
      {dictating ? (
        <>
          <button type="button" disabled={state === "finishing"} onClick={() => void controller.finish()}>
            {state === "finishing" ? "Finishing…" : "Finish dictation"}
          </button>
          <button type="button" onClick={() => void controller.cancel()}>
            Cancel dictation
          </button>
          <span className="dictation-status">{state === "starting" ? "Waiting for microphone access…" : "On-device dictation"}</span>
        </>
      ) : (
        <button
          type="button"
          disabled={disabled || !ownerKey || !onDevice}
          title={
            onDevice
              ? `Dictate on ${platformWords.thisComputer}; review text before sending`
              : `On-device recognition is unavailable for ${platformWords.thisComputer}'s language; no audio is sent to a provider`
          }
          onClick={() => void controller.startDictation()}
        >
          Dictate
        </button>
      )}
      {state === "speaking" ? (
        <button type="button" onClick={() => void controller.cancel()}>
          Interrupt readback
        </button>
      ) : replyText ? (
        <button type="button" disabled={disabled || !canRead} onClick={() => void controller.startReadback(replyText)}>
          Read aloud
        </button>
      ) : null}
      {transcript ? <p className="dictation-transcript">{transcript}</p> : null}
      {state === "idle" && transcript && transcriptOwner === ownerKey ? (
        <button type="button" onClick={() => controller.useCapturedText()}>
          Use captured text
        </button>
      ) : null}
      {error ? (
        <p role="alert" className="dictation-error">
          {error}
        </p>
      ) : null}
    </div>
  );
}
