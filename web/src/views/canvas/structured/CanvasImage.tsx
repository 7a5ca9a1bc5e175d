// One image of a structured canvas, loaded through the creation store once
// it comes within 500 pixels of view, with its enlarged view and favourite.
import { useEffect, useRef, useState } from "react";
import { IMAGE_LOADING } from "../../../model/canvas";
import { ModalDialog } from "../../../ui";

export interface ImageSource {
  load(imageId: string, full: boolean): Promise<string>;
  favorites: ReadonlySet<string> | null;
  onFavorite(imageId: string, on: boolean): void;
}

export function CanvasImage({ imageId, label, caption, source }: { imageId: string; label: string; caption?: string; source: ImageSource }) {
  const ref = useRef<HTMLElement>(null);
  const [near, setNear] = useState(typeof IntersectionObserver === "undefined");
  const [data, setData] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [enlarged, setEnlarged] = useState<string | null>(null);

  useEffect(() => {
    if (near || !ref.current) return;
    const observer = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && setNear(true), { rootMargin: "500px" });
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [near]);

  useEffect(() => {
    if (!near) return;
    let current = true;
    setError(null);
    source.load(imageId, false).then(
      (url) => current && setData(url),
      (failure: unknown) => current && setError(failure instanceof Error && failure.message ? failure.message : IMAGE_LOADING),
    );
    return () => {
      current = false;
    };
  }, [near, imageId, attempt, source]);

  const enlarge = () =>
    void source.load(imageId, true).then(
      (url) => setEnlarged(url),
      (failure: unknown) => setError(failure instanceof Error ? failure.message : String(failure)),
    );
  const favorite = source.favorites?.has(imageId) ?? false;
  return (
    <figure ref={ref} className="canvas-image">
      {data ? <img src={data} alt={label} /> : error ? null : <p className="canvas-status">{IMAGE_LOADING}</p>}
      {error ? (
        <p className="canvas-error" role="alert">
          {error}{" "}
          <button type="button" onClick={() => setAttempt((n) => n + 1)}>
            Retry image
          </button>
        </p>
      ) : null}
      <figcaption>
        {label}
        {caption ? <p>{caption}</p> : null}
      </figcaption>
      <button type="button" onClick={enlarge}>
        Enlarge image
      </button>
      {source.favorites ? (
        <button type="button" aria-pressed={favorite} aria-label={`Favorite ${label}`} onClick={() => source.onFavorite(imageId, !favorite)}>
          {favorite ? "★" : "☆"}
        </button>
      ) : null}
      {enlarged ? (
        <ModalDialog className="canvas-image-dialog" aria-label={label} onRequestClose={() => setEnlarged(null)}>
          <h3>{label}</h3>
          <button type="button" onClick={() => setEnlarged(null)}>
            Close
          </button>
          <img src={enlarged} alt={label} />
          {caption ? <p>{caption}</p> : null}
        </ModalDialog>
      ) : null}
    </figure>
  );
}
