// Plays the saved narration of an HTML creation: its clock drives the frame,
// it takes the one voice of the page before it plays, and it pauses when
// another player takes the voice.
import type { VoiceCoordinator } from "../../stores/voice";

export const NARRATION_LOADING = "Loading saved narration…";
export const NARRATION_LOAD_FAILED = "Saved narration could not be loaded.";
export const NARRATION_START_FAILED = "Narration could not start. Try Play again.";
export const NARRATION_PLAY_FAILED = "Saved narration could not be played.";

export interface NarrationSection {
  startSeconds: number;
  endSeconds: number;
  title: string;
  text: string;
}

export interface NarrationAsset {
  durationSeconds: number;
  sections: NarrationSection[];
  /** Base64 WAV. */
  data: string;
}

/** The little of an audio element the player uses. */
export interface NarrationAudio {
  src: string;
  currentTime: number;
  play(): Promise<void>;
  pause(): void;
  addEventListener(type: "ended" | "error", listener: () => void): void;
}

export interface NarrationState {
  time: number;
  duration: number;
  playing: boolean;
  error: string | null;
}

export interface NarrationPlayerDeps {
  audio: NarrationAudio;
  voice: Pick<VoiceCoordinator, "claim" | "register">;
  ownerId: string;
  frame(callback: () => void): () => void;
}

export class NarrationPlayer {
  readonly #deps: NarrationPlayerDeps;
  readonly #durationMs: number;
  #state: NarrationState;
  #stopFrames: (() => void) | null = null;
  readonly #release: () => void;
  readonly #listeners = new Set<() => void>();
  #disposed = false;

  constructor(asset: NarrationAsset, deps: NarrationPlayerDeps) {
    this.#deps = deps;
    this.#durationMs = Math.round(asset.durationSeconds * 1000);
    this.#state = { time: 0, duration: this.#durationMs, playing: false, error: null };
    deps.audio.src = `data:audio/wav;base64,${asset.data}`;
    deps.audio.addEventListener("ended", () => this.#stopAt(this.#durationMs, null));
    deps.audio.addEventListener("error", () => this.#stopAt(this.#state.time, NARRATION_PLAY_FAILED));
    this.#release = deps.voice.register(deps.ownerId, () => this.pause());
  }

  get state(): NarrationState {
    return this.#state;
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  async play(): Promise<void> {
    if (this.#disposed || this.#state.playing) return;
    try {
      await this.#deps.voice.claim(this.#deps.ownerId);
      if (this.#disposed) return;
      if (this.#state.time >= this.#durationMs) this.#deps.audio.currentTime = 0;
      await this.#deps.audio.play();
    } catch {
      return this.#set({ playing: false, error: NARRATION_START_FAILED });
    }
    if (this.#disposed) return;
    this.#set({ playing: true, error: null, time: this.#audioMs() });
    this.#follow();
  }

  pause(): void {
    if (!this.#state.playing) return;
    this.#deps.audio.pause();
    this.#stopAt(this.#audioMs(), null);
  }

  /** Seeking pauses, as the frame follows the new time at once. */
  seek(ms: number): void {
    const time = Math.min(Math.max(0, ms), this.#durationMs);
    this.#deps.audio.pause();
    this.#deps.audio.currentTime = time / 1000;
    this.#stopAt(time, this.#state.error);
  }

  dispose(): void {
    this.#disposed = true;
    this.#stopFrames?.();
    this.#deps.audio.pause();
    this.#release();
    this.#listeners.clear();
  }

  #audioMs(): number {
    return Math.min(this.#durationMs, Math.max(0, Math.round(this.#deps.audio.currentTime * 1000)));
  }

  #follow(): void {
    this.#stopFrames?.();
    const step = () => {
      if (!this.#state.playing) return;
      this.#set({ time: this.#audioMs() });
      this.#stopFrames = this.#deps.frame(step);
    };
    this.#stopFrames = this.#deps.frame(step);
  }

  #stopAt(time: number, error: string | null): void {
    this.#stopFrames?.();
    this.#stopFrames = null;
    this.#set({ time, playing: false, error });
  }

  #set(change: Partial<NarrationState>): void {
    if (this.#disposed) return;
    this.#state = { ...this.#state, ...change };
    for (const listener of [...this.#listeners]) listener();
  }
}

/** The section under `ms`, or the last one that started before it. */
export function sectionAt(sections: readonly NarrationSection[], ms: number): number {
  let found = -1;
  sections.forEach((section, index) => {
    if (section.startSeconds * 1000 <= ms) found = index;
  });
  return found;
}
