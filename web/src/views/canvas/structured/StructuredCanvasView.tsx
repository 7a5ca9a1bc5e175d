// A structured canvas drawn by the interface and played by the walkthrough
// player, optionally spoken by the local voice or by its saved recording.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { WalkthroughPlayer, type Narrator, type PlayerSnapshot } from "../../../model/canvas/player";
import { checkWalkthroughRecording } from "../../../model/canvas/recording";
import type { CanvasDefinition } from "../../../model/canvas/types";
import type { VoiceClient } from "../../../platform/native/voiceClient";
import { platformWords } from "../../../platform/platformWords";
import { voiceCoordinator } from "../../../stores/voice";
import type { NarrationAsset } from "../narrationPlayer";
import { CanvasSurface } from "./CanvasSurface";
import type { ImageSource } from "./CanvasImage";
import { localSpeechNarrator } from "./localSpeechNarrator";
import { recordingNarrator } from "./recordingNarrator";

export const RECORDING_LOAD_FAILED = "Saved recording could not be loaded.";

export interface StructuredCanvasViewProps {
  definition: unknown;
  /** "{owner path}\0{creation id}" */
  ownerKey: string;
  images: ImageSource;
  voice?: Pick<VoiceClient, "status" | "listen" | "speak" | "cancel">;
  readRecording?(audioId: string): Promise<NarrationAsset>;
}

const frame = (callback: () => void) => {
  const id = requestAnimationFrame(callback);
  return () => cancelAnimationFrame(id);
};

type Speech = "off" | "local" | "recording";

export function StructuredCanvasView({ definition, ownerKey, images, voice, readRecording }: StructuredCanvasViewProps) {
  const made = useMemo(() => {
    try {
      return { player: new WalkthroughPlayer(definition, ownerKey) };
    } catch (error) {
      return { error: error instanceof Error && error.message ? error.message : "Invalid canvas." };
    }
  }, [definition, ownerKey]);
  useEffect(() => () => made.player?.dispose(), [made]);
  if (!made.player) return <p className="canvas-error" role="alert">{made.error}</p>;
  return <Walkthrough player={made.player} images={images} voice={voice} readRecording={readRecording} />;
}

function Walkthrough({ player, images, voice, readRecording }: { player: WalkthroughPlayer } & Omit<StructuredCanvasViewProps, "definition" | "ownerKey">) {
  const snapshot = useSyncExternalStore(
    (listener) => player.subscribe(listener),
    () => player.getSnapshot(),
  );
  const definition: CanvasDefinition = player.definition;
  const collection = definition.presentation === "collection";
  const [speech, setSpeech] = useState<Speech>("off");
  const [hint, setHint] = useState<string>("Checking local speech…");
  const [localAvailable, setLocalAvailable] = useState(false);
  const [recordingError, setRecordingError] = useState<string | null>(null);
  const [asset, setAsset] = useState<NarrationAsset | null>(null);
  const speechOwner = useRef(`canvas-speech:${crypto.randomUUID()}`);

  useEffect(() => {
    if (!voice) return setHint("Local speech is unavailable on this device.");
    let current = true;
    voice.status().then(
      (status) => {
        if (!current) return;
        const ok = status.supported && status.readback;
        setLocalAvailable(ok);
        setHint(ok ? `Uses an ${platformWords.localVoice}. Resume restarts this step’s speech.` : "Local speech is unavailable on this device.");
      },
      (error: unknown) => current && setHint(error instanceof Error ? error.message : "Local speech is unavailable on this device."),
    );
    return () => {
      current = false;
    };
  }, [voice]);

  // A narrator that loses the page's one voice pauses its player.
  useEffect(() => (speech === "off" ? undefined : voiceCoordinator.register(speechOwner.current, () => player.pause())), [speech, player]);

  useEffect(() => {
    let narrator: Narrator | null = null;
    let current = true;
    if (speech === "local" && voice) {
      narrator = localSpeechNarrator(speechOwner.current, {
        voice,
        coordinator: voiceCoordinator,
        newId: () => crypto.randomUUID(),
        setTimeout: (fn, ms) => setTimeout(fn, ms),
        clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      });
      player.setNarrator(narrator);
    } else if (speech === "recording" && definition.recording && readRecording) {
      const audioId = definition.recording.audioId;
      // Until the recording is ready the steps play silently, never in the other voice.
      player.setNarrator(null);
      setRecordingError(null);
      readRecording(audioId)
        .then((loaded) => {
          if (!current) return;
          checkWalkthroughRecording(definition, { id: audioId, durationSeconds: loaded.durationSeconds, sections: loaded.sections });
          const audio = new Audio(`data:audio/wav;base64,${loaded.data}`);
          setAsset(loaded);
          player.setNarrator(
            recordingNarrator(definition, loaded.sections, {
              audio,
              frame,
              claim: () => voiceCoordinator.claim(speechOwner.current),
              setTimeout: (fn, ms) => setTimeout(fn, ms),
              clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
            }),
          );
        })
        .catch(() => current && setRecordingError(RECORDING_LOAD_FAILED));
    } else player.setNarrator(null);
    return () => {
      current = false;
    };
  }, [speech, player, voice, readRecording, definition]);

  const step = player.step;
  const index = snapshot.stepIndex;
  const total = definition.steps.length;
  const section = asset && definition.recording ? asset.sections[definition.recording.sections.find((each) => each.stepId === step.id)?.sectionIndex ?? -1] : undefined;
  const busy = snapshot.status === "playing" || snapshot.status === "waiting";
  const playLabel = busy ? "Pause" : snapshot.status === "paused" ? "Resume" : "Play step";
  return (
    <section className="canvas-structured" aria-label={definition.title}>
      <header>
        <h2>{definition.title}</h2>
        <p>{collection ? "Image collection" : "Interactive walkthrough"}</p>
      </header>
      <div className="canvas-structured-stage">
        <CanvasSurface scene={player.scene} snapshot={snapshot} highlight={new Set(step.highlight)} player={player} images={images} />
        <Cursor snapshot={snapshot} />
      </div>
      {collection ? null : (
        <>
          <p className="canvas-caption" aria-live="polite">
            {step.narration}
          </p>
          {snapshot.status === "waiting" && step.mode === "try" ? <p>Try the highlighted control, or skip this step.</p> : null}
          {snapshot.error || recordingError ? (
            <p className="canvas-error" role="alert">
              {snapshot.error ?? recordingError}
            </p>
          ) : null}
          <div className="canvas-walkthrough-controls" role="group" aria-label="Walkthrough playback">
            <label>
              <input type="checkbox" checked={speech === "local"} disabled={!localAvailable} onChange={(event) => setSpeech(event.target.checked ? "local" : "off")} />
              Speak steps
            </label>
            {definition.recording ? (
              <label>
                <input type="checkbox" checked={speech === "recording"} onChange={(event) => setSpeech(event.target.checked ? "recording" : "off")} />
                Use saved recording
              </label>
            ) : null}
            {speech === "recording" && section ? (
              <input
                type="range"
                aria-label="Recording position"
                min={0}
                max={Math.round((section.endSeconds - section.startSeconds) * 1000)}
                step={10}
                value={snapshot.timeMs}
                onChange={(event) => player.seekAudio(Number(event.target.value))}
              />
            ) : null}
            <button type="button" disabled={index === 0} onClick={() => player.seek(index - 1)}>
              Back
            </button>
            <button type="button" disabled={["ready", "finished", "error"].includes(snapshot.status)} onClick={() => (busy ? player.pause() : player.play())}>
              {playLabel}
            </button>
            <button type="button" disabled={snapshot.status !== "ready" || index === total - 1} onClick={() => player.next()}>
              Next
            </button>
            <button type="button" onClick={() => player.replay()}>
              Replay
            </button>
            {step.mode === "try" && snapshot.status !== "finished" ? (
              <button type="button" disabled={index === total - 1} onClick={() => player.next(true)}>
                Skip step
              </button>
            ) : null}
            <select aria-label="Step" value={index} onChange={(event) => player.seek(Number(event.target.value))}>
              {definition.steps.map((each, n) => (
                <option key={each.id} value={n}>
                  {`${n + 1} of ${total} · ${each.mode === "try" ? "Try it" : "Watch"}`}
                </option>
              ))}
            </select>
          </div>
          <p className="canvas-speech-hint">{hint}</p>
        </>
      )}
    </section>
  );
}

/** The arrow between node centres, placed again on resize and scroll. */
function Cursor({ snapshot }: { snapshot: PlayerSnapshot }) {
  const ref = useRef<HTMLSpanElement>(null);
  const [, relayout] = useState(0);
  useEffect(() => {
    const again = () => relayout((n) => n + 1);
    addEventListener("resize", again);
    addEventListener("scroll", again, true);
    return () => {
      removeEventListener("resize", again);
      removeEventListener("scroll", again, true);
    };
  }, []);
  const cursor = snapshot.cursor;
  const stage = ref.current?.parentElement;
  if (!cursor || !stage) return <span ref={ref} className="canvas-cursor" hidden aria-hidden="true" />;
  const box = stage.getBoundingClientRect();
  const centre = (id: string | null) => {
    const element = id === null ? null : stage.querySelector(`[data-node-id="${CSS.escape(id)}"]`);
    if (!element) return { x: 16, y: 16 };
    const r = element.getBoundingClientRect();
    return { x: r.left - box.left + r.width / 2, y: r.top - box.top + r.height / 2 };
  };
  const reduced = matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
  const progress = reduced ? 1 : cursor.progress;
  const from = centre(cursor.from);
  const to = centre(cursor.to);
  return (
    <span ref={ref} className="canvas-cursor" aria-hidden="true" style={{ left: from.x + (to.x - from.x) * progress, top: from.y + (to.y - from.y) * progress }}>
      ↖
    </span>
  );
}
