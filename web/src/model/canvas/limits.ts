// The user's Canvas limits, and the page size they allow.
import { NUMBER_CHOICES } from "../appState/schema";

export interface CanvasLimits {
  /** Image size limit in MiB. */
  imageMiB: number;
  /** Images per canvas. */
  imageCount: number;
}

export const MIB = 1_048_576;

/** The first entry of each list is its default. */
function choice(list: readonly number[], value: unknown): number {
  return list.includes(value as number) ? (value as number) : list[0]!;
}

export function canvasLimits(settings: { creatorCanvasImageMiB?: unknown; creatorCanvasImageCount?: unknown }): CanvasLimits {
  return {
    imageMiB: choice(NUMBER_CHOICES.creatorCanvasImageMiB, settings.creatorCanvasImageMiB),
    imageCount: choice(NUMBER_CHOICES.creatorCanvasImageCount, settings.creatorCanvasImageCount),
  };
}

/** The rendered page holds each image about three times over (base64 and repeated views). */
export function renderByteLimit(limits: CanvasLimits): number {
  return Math.max(160, 3 * limits.imageMiB + 1) * MIB;
}
