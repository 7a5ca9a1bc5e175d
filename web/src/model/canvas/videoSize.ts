// The sizes of a video export: the render size follows the preview area on
// screen; a chosen output height scales it within the renderer's 1920 pixels.
export type VideoSize = "preview" | 480 | 720 | 1080;
export const VIDEO_SIZES: readonly { value: VideoSize; label: string }[] = [
  { value: "preview", label: "Preview size" },
  { value: 480, label: "480p" },
  { value: 720, label: "720p" },
  { value: 1080, label: "1080p" },
];

const MAX_SIDE = 1_920;
const even = (value: number, low: number) => Math.max(low, Math.min(MAX_SIDE, 2 * Math.round(value / 2)));

export interface VideoExportSize {
  width: number;
  height: number;
  outputWidth?: number;
  outputHeight?: number;
}

/** `area` is the preview area's on-screen size, or null when it is not known. */
export function videoExportSize(area: { width: number; height: number } | null, size: VideoSize): VideoExportSize {
  const known = area !== null && area.width > 0 && area.height > 0;
  const width = even(known ? area.width : 1_280, 320);
  const height = even(known ? area.height : 720, 240);
  if (size === "preview") return { width, height };
  const ratio = Math.min(size / Math.min(width, height), MAX_SIDE / Math.max(width, height));
  return { width, height, outputWidth: even(width * ratio, 320), outputHeight: even(height * ratio, 240) };
}
