// The controls under a preview that plays: the page's own CSS animation, or a
// saved narration that clocks it. Both seek in 10 ms steps.
import type { ReactNode } from "react";

/** Seconds with one decimal: "2.5s". */
export const animationTime = (ms: number) => `${(ms / 1000).toFixed(1)}s`;

/** Minutes and seconds: "1:05". */
export function narrationTime(ms: number): string {
  const seconds = Math.floor(Math.max(0, ms) / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

export interface PlaybackControlsProps {
  group: string;
  noun: "animation" | "narration";
  time: number;
  duration: number;
  playing: boolean;
  disabled?: boolean;
  format(ms: number): string;
  onPlay(playing: boolean): void;
  onReplay(): void;
  onSeek(time: number): void;
  children?: ReactNode;
}

export function PlaybackControls({ group, noun, time, duration, playing, disabled, format, onPlay, onReplay, onSeek, children }: PlaybackControlsProps) {
  const Noun = noun === "animation" ? "Animation" : "Narration";
  const position = `${format(time)} of ${format(duration)}`;
  return (
    <div className="canvas-playback" role="group" aria-label={group}>
      {children}
      <button type="button" disabled={disabled} onClick={() => onPlay(!playing)}>
        {playing ? `Pause ${noun}` : `Play ${noun}`}
      </button>
      <button type="button" disabled={disabled} onClick={onReplay}>
        {`Replay ${noun}`}
      </button>
      <input
        type="range"
        aria-label={`${Noun} position`}
        aria-valuetext={position}
        min={0}
        max={duration}
        step={10}
        value={Math.min(time, duration)}
        disabled={disabled}
        onChange={(event) => onSeek(Number(event.target.value))}
      />
      <span>{`${format(time)} / ${format(duration)}`}</span>
    </div>
  );
}
