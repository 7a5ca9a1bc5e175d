// The saved narration of an HTML creation: loaded once per creation, played
// through the page's one voice, and handed to the frame as its clock.
import { useEffect, useState, useSyncExternalStore } from "react";
import { voiceCoordinator, type VoiceCoordinator } from "../../stores/voice";
import {
  NARRATION_LOAD_FAILED, NARRATION_LOADING, NarrationPlayer, sectionAt, type NarrationAsset, type NarrationAudio, type NarrationState,
} from "./narrationPlayer";
import { narrationTime, PlaybackControls } from "./playbackControls";

export interface NarrationPanelProps {
  ownerPath: string;
  audioId: string;
  read(ownerPath: string, audioId: string): Promise<NarrationAsset>;
  onClock(clock: NarrationState | null): void;
  voice?: Pick<VoiceCoordinator, "claim" | "register">;
  makeAudio?: () => NarrationAudio;
}

const animationFrame = (callback: () => void) => {
  const id = requestAnimationFrame(callback);
  return () => cancelAnimationFrame(id);
};

export function NarrationPanel({ ownerPath, audioId, read, onClock, voice = voiceCoordinator, makeAudio = () => new Audio() }: NarrationPanelProps) {
  const [loaded, setLoaded] = useState<{ asset: NarrationAsset; player: NarrationPlayer } | "loading" | "failed">("loading");
  useEffect(() => {
    let current = true;
    let player: NarrationPlayer | null = null;
    setLoaded("loading");
    read(ownerPath, audioId).then(
      (asset) => {
        if (!current) return;
        player = new NarrationPlayer(asset, { audio: makeAudio(), voice, ownerId: `canvas-narration:${crypto.randomUUID()}`, frame: animationFrame });
        setLoaded({ asset, player });
      },
      () => current && setLoaded("failed"),
    );
    return () => {
      current = false;
      player?.dispose();
      onClock(null);
    };
    // A new reader or voice never restarts a narration already loaded.
  }, [ownerPath, audioId]); // eslint-disable-line react-hooks/exhaustive-deps

  if (loaded === "loading") return <p className="canvas-status">{NARRATION_LOADING}</p>;
  if (loaded === "failed") return <p className="canvas-error" role="alert">{NARRATION_LOAD_FAILED}</p>;
  return <NarrationControls asset={loaded.asset} player={loaded.player} onClock={onClock} />;
}

function NarrationControls({ asset, player, onClock }: { asset: NarrationAsset; player: NarrationPlayer; onClock(clock: NarrationState | null): void }) {
  const state = useSyncExternalStore((listener) => player.subscribe(listener), () => player.state);
  useEffect(() => onClock(state), [state, onClock]);
  const section = sectionAt(asset.sections, state.time);
  return (
    <div className="canvas-narration">
      <PlaybackControls
        group="Narration playback"
        noun="narration"
        time={state.time}
        duration={state.duration}
        playing={state.playing}
        format={narrationTime}
        onPlay={(on) => (on ? void player.play() : player.pause())}
        onReplay={() => {
          player.seek(0);
          void player.play();
        }}
        onSeek={(time) => player.seek(time)}
      >
        <span className="canvas-narration-label">AI-generated voice</span>
      </PlaybackControls>
      {asset.sections.length > 1 ? (
        <select aria-label="Narration section" value={Math.max(0, section)} onChange={(event) => player.seek(asset.sections[Number(event.target.value)]!.startSeconds * 1000)}>
          {asset.sections.map((each, index) => (
            <option key={index} value={index}>
              {each.title.trim() || "Section"}
            </option>
          ))}
        </select>
      ) : null}
      {state.error ? <p className="canvas-error" role="alert">{state.error}</p> : null}
      {section >= 0 ? <p className="canvas-transcript">{asset.sections[section]!.text}</p> : null}
    </div>
  );
}
