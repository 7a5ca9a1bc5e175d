// "Position your photo": the picture inside a 240-pixel square, moved by
// dragging or the arrow keys and zoomed from 1 to 3, always covering the square.
import { useEffect, useRef, useState } from "react";
import { ARROW_STEP, ARROW_STEP_SHIFT, clampCrop, CROP_VIEWPORT, sourceSquare, ZOOM_MAX, ZOOM_MIN, type CropState } from "../../model/profile";
import { DialogOverlay } from "../../ui";
import { messageOf } from "./messages";

const ARROWS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

export function CropDialog({ bitmap, onBack, onUse }: { bitmap: ImageBitmap; onBack(): void; onUse(crop: CropState): Promise<void> }) {
  const [crop, setCrop] = useState<CropState>({ zoom: 1, x: 0, y: 0 });
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const drag = useRef<{ x: number; y: number; start: CropState } | null>(null);
  const move = (next: CropState) => setCrop(clampCrop(bitmap.width, bitmap.height, next));

  useEffect(() => {
    const context = canvas.current?.getContext("2d");
    if (!context) return;
    const { sx, sy, side } = sourceSquare(bitmap.width, bitmap.height, crop);
    context.clearRect(0, 0, CROP_VIEWPORT, CROP_VIEWPORT);
    context.drawImage(bitmap, sx, sy, side, side, 0, 0, CROP_VIEWPORT, CROP_VIEWPORT);
  }, [bitmap, crop]);

  const use = async () => {
    setWorking(true);
    setError(null);
    try {
      await onUse(crop);
    } catch (reason) {
      setError(messageOf(reason));
      setWorking(false);
    }
  };

  return (
    <DialogOverlay className="crop-dialog" aria-label="Position your photo" onRequestClose={onBack} busy={working}>
      <h2 className="dialog-title">Position your photo</h2>
      <p className="settings-muted">Drag the image inside the square. Use the zoom control or arrow keys for precise positioning.</p>
      <canvas
        ref={canvas}
        className="crop-viewport"
        width={CROP_VIEWPORT}
        height={CROP_VIEWPORT}
        tabIndex={0}
        aria-label="Photo position"
        onPointerDown={(event) => {
          event.currentTarget.setPointerCapture?.(event.pointerId);
          drag.current = { x: event.clientX, y: event.clientY, start: crop };
        }}
        onPointerMove={(event) => {
          const start = drag.current;
          if (start) move({ ...start.start, x: start.start.x + event.clientX - start.x, y: start.start.y + event.clientY - start.y });
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
        onKeyDown={(event) => {
          const arrow = ARROWS[event.key];
          if (!arrow) return;
          event.preventDefault();
          const step = event.shiftKey ? ARROW_STEP_SHIFT : ARROW_STEP;
          move({ ...crop, x: crop.x + arrow[0] * step, y: crop.y + arrow[1] * step });
        }}
      />
      <label className="crop-zoom">
        Zoom
        <input
          type="range"
          min={ZOOM_MIN}
          max={ZOOM_MAX}
          step={0.01}
          value={crop.zoom}
          aria-valuetext={`${Math.round(crop.zoom * 100)}%`}
          onChange={(event) => move({ ...crop, zoom: Number(event.target.value) })}
        />
      </label>
      {error ? (
        <p className="settings-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" disabled={working} onClick={onBack}>
          Back
        </button>
        <button type="button" className="dialog-button dialog-button--primary" disabled={working} onClick={() => void use()}>
          {working ? "Compressing…" : "Use photo"}
        </button>
      </div>
    </DialogOverlay>
  );
}
