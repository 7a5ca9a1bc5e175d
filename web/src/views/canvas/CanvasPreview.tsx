// What the preview area shows of an HTML creation: its safe page in the
// isolated frame, rendered by the store when it needs Canvas images or a
// narration, with the animation or narration controls it calls for.
import { useCallback, useEffect, useMemo, useState } from "react";
import { FAVORITE_BOX, htmlImageIds, narrationIds, renderByteLimit, renderDesignPage, type CanvasLimits, type PlaybackState } from "../../model/canvas";
import type { Guard } from "../../stores/canvas";
import { CanvasFrame } from "./CanvasFrame";
import { ARTWORK_FAILED, PREPARING_IMAGES } from "./canvasTexts";
import type { FrameFavorites } from "./frameBridge";
import { NarrationPanel } from "./NarrationPanel";
import type { NarrationAsset, NarrationState } from "./narrationPlayer";
import { animationTime, PlaybackControls } from "./playbackControls";

export interface PreviewStore {
  readonly canvasLimits: CanvasLimits;
  interactivePreview(ownerPath: string, html: string, css: string, favorites: readonly string[], guard?: Guard): Promise<string>;
  displayImage(ownerPath: string, imageId: string, full: boolean, guard?: Guard): Promise<string>;
}

export interface CanvasPreviewProps {
  ownerPath: string;
  html: string;
  css: string;
  store: PreviewStore;
  /** Favourites, when this preview handles them. */
  favorites?: { saved: readonly string[] } & Omit<FrameFavorites, "imageIds">;
  readNarration?(ownerPath: string, audioId: string): Promise<NarrationAsset>;
}

type Page = { kind: "ready"; page: string } | { kind: "preparing" } | { kind: "failed"; message: string };

/** The image ids of the favourite checkboxes in the HTML. */
function favoriteBoxIds(html: string): Set<string> {
  if (typeof DOMParser === "undefined") return new Set();
  const doc = new DOMParser().parseFromString(html, "text/html");
  return new Set([...doc.querySelectorAll(FAVORITE_BOX)].map((box) => box.getAttribute("data-velmar-favorite") ?? ""));
}

/** The page's narration, or why its narration markers cannot be used. */
function narrationOf(html: string): { audioId: string | null; refused: string | null } {
  try {
    return { audioId: narrationIds(html)[0] ?? null, refused: null };
  } catch (error) {
    return { audioId: null, refused: error instanceof Error ? error.message : ARTWORK_FAILED };
  }
}

export function CanvasPreview({ ownerPath, html, css, store, favorites, readNarration }: CanvasPreviewProps) {
  const imageIds = useMemo(() => htmlImageIds(html), [html]);
  // Markup being edited may name a narration wrongly; that is the preview's failure, not the view's.
  const { audioId, refused } = useMemo(() => narrationOf(html), [html]);
  const needsStore = imageIds.length > 0 || audioId !== null;
  const saved = favorites?.saved;
  const [page, setPage] = useState<Page>({ kind: "preparing" });

  useEffect(() => {
    if (refused !== null) {
      setPage({ kind: "failed", message: refused });
      return;
    }
    if (!needsStore) {
      try {
        setPage({ kind: "ready", page: renderDesignPage({ html, css, favoriteImageIds: saved ?? [] }, new Map(), renderByteLimit(store.canvasLimits)) });
      } catch (error) {
        setPage({ kind: "failed", message: error instanceof Error ? error.message : ARTWORK_FAILED });
      }
      return;
    }
    let current = true;
    setPage({ kind: "preparing" });
    const guard = () => {
      if (!current) throw new Error(ARTWORK_FAILED);
    };
    store.interactivePreview(ownerPath, html, css, saved ?? [], guard).then(
      (rendered) => current && setPage({ kind: "ready", page: rendered }),
      (error: unknown) => current && setPage({ kind: "failed", message: error instanceof Error && error.message ? error.message : ARTWORK_FAILED }),
    );
    return () => {
      current = false;
    };
    // Favourites reach a shown page by message; only the first page takes them.
  }, [ownerPath, html, css, store, needsStore, refused]); // eslint-disable-line react-hooks/exhaustive-deps

  const [animation, setAnimation] = useState<PlaybackState | null>(null);
  const [clock, setClock] = useState<NarrationState | null>(null);
  const [send, setSend] = useState<((time: number, playing: boolean) => void) | null>(null);
  const onCommands = useCallback((next: ((time: number, playing: boolean) => void) | null) => setSend(() => next), []);
  const images = useMemo(
    () => (needsStore ? { imageIds: new Set(imageIds), load: (id: string, full: boolean, guard: () => void) => store.displayImage(ownerPath, id, full, guard) } : undefined),
    [needsStore, imageIds, store, ownerPath],
  );
  const favoritePort = useMemo(() => {
    if (!favorites) return undefined;
    return { ...favorites, imageIds: favoriteBoxIds(html) };
  }, [favorites, html]);

  if (page.kind === "preparing") return <p className="canvas-status">{PREPARING_IMAGES}</p>;
  if (page.kind === "failed") {
    return (
      <div className="canvas-error" role="alert">
        <p>{ARTWORK_FAILED}</p>
        {page.message !== ARTWORK_FAILED ? <p>{page.message}</p> : null}
      </div>
    );
  }
  const clocked = audioId !== null && readNarration !== undefined;
  return (
    <div className="canvas-preview-stack">
      <CanvasFrame
        page={page.page}
        favorites={favoritePort}
        images={images}
        clock={clocked ? clock : undefined}
        onPlayback={setAnimation}
        onCommands={onCommands}
      />
      {!clocked && animation && animation.duration > 0 && send ? (
        <PlaybackControls
          group="Animation playback"
          noun="animation"
          time={animation.time}
          duration={animation.duration}
          playing={animation.playing}
          format={animationTime}
          onPlay={(on) => send(animation.time, on)}
          onReplay={() => send(0, true)}
          onSeek={(time) => send(time, false)}
        />
      ) : null}
      {clocked ? <NarrationPanel ownerPath={ownerPath} audioId={audioId} read={readNarration} onClock={setClock} /> : null}
    </div>
  );
}
