// The messages a preview frame and the interface exchange. Every message
// carries the preview's random channel, so a page that is not this preview's
// frame, or an older frame of it, cannot be mistaken for it.
import { isLowerUuidV4 } from "../documents/uuid";

export const INVALID_CHANNEL = "Invalid playback channel.";
/** The longest animation or narration a preview plays. */
export const MAX_PLAYBACK_MS = 600_000;

const CHANNEL = /^[0-9a-f]{32}$/;

/** 16 random bytes as lower-case hex, made once per preview. */
export function makePlaybackChannel(random: (bytes: Uint8Array) => Uint8Array = (bytes) => crypto.getRandomValues(bytes)): string {
  return [...random(new Uint8Array(16))].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

export function checkPlaybackChannel(channel: string): string {
  if (!CHANNEL.test(channel)) throw new Error(INVALID_CHANNEL);
  return channel;
}

export interface PlaybackState {
  duration: number;
  time: number;
  playing: boolean;
}

export type FrameMessage =
  | ({ type: "canvas-playback" } & PlaybackState)
  | { type: "canvas-favorite"; imageId: string; checked: boolean }
  | { type: "canvas-image"; imageId: string; full: boolean };

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** A message of the frame on `channel`, or null for anything else. The sender is the caller's to check. */
export function readFrameMessage(data: unknown, channel: string): FrameMessage | null {
  if (!isRecord(data) || data.channel !== channel) return null;
  switch (data.type) {
    case "canvas-playback": {
      const { duration, time, playing } = data;
      if (!finite(duration) || !finite(time) || typeof playing !== "boolean") return null;
      if (duration < 0 || duration > MAX_PLAYBACK_MS || time < 0 || time > duration) return null;
      return { type: "canvas-playback", duration, time, playing };
    }
    case "canvas-favorite":
      return typeof data.imageId === "string" && typeof data.checked === "boolean" ? { type: "canvas-favorite", imageId: data.imageId, checked: data.checked } : null;
    case "canvas-image":
      return typeof data.imageId === "string" && typeof data.full === "boolean" ? { type: "canvas-image", imageId: data.imageId, full: data.full } : null;
    default:
      return null;
  }
}

/** Whether a favourite change names an image the page can hold. */
export const isFavoriteImageId = isLowerUuidV4;

export type InterfaceMessage =
  | { type: "canvas-playback-command"; time: number; playing: boolean; duration?: number }
  | { type: "canvas-favorites-sync"; favoriteImageIds: string[] }
  | { type: "canvas-favorite-result"; saved: boolean }
  | { type: "canvas-image-result"; imageId: string; full: boolean; data?: string };
