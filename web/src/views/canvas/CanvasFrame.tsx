// The isolated frame a creation is shown in. It runs no authored script and
// reaches no network; when the page needs motion, favourites, lazy images or
// a narration clock, the frame runs only the application's controller, and
// this component answers it on the preview's own channel.
import { useEffect, useMemo, useRef } from "react";
import { canvasFrameDocument, makePlaybackChannel, type PlaybackState } from "../../model/canvas";
import { FrameBridge, type FrameFavorites, type FrameImages } from "./frameBridge";

export interface FrameClock {
  time: number;
  duration: number;
  playing: boolean;
}

export interface CanvasFrameProps {
  /** The safe page of the creation. */
  page: string;
  /** The saved favourites, when this preview handles favourites. */
  favorites?: { saved: readonly string[] } & FrameFavorites;
  images?: FrameImages;
  /** The narration clock that drives the page, when one does. */
  clock?: FrameClock | null;
  onPlayback?(state: PlaybackState): void;
  /** Receives the way to send playback commands while the frame is shown. */
  onCommands?(send: ((time: number, playing: boolean) => void) | null): void;
}

export function CanvasFrame({ page, favorites, images, clock, onPlayback, onCommands }: CanvasFrameProps) {
  const frameRef = useRef<HTMLIFrameElement>(null);
  const clocked = clock !== undefined;
  const savedFavorites = favorites?.saved ?? null;
  const { channel, document } = useMemo(() => {
    const channel = makePlaybackChannel();
    return { channel, document: canvasFrameDocument(page, channel, { favoriteImageIds: savedFavorites, clocked, lazyImages: images !== undefined }) };
    // Favourites only mark the first document; later changes go by message.
  }, [page, clocked, images !== undefined]);
  const latest = useRef({ favorites, images, clock, onPlayback });
  latest.current = { favorites, images, clock, onPlayback };
  const bridgeRef = useRef<FrameBridge | null>(null);

  useEffect(() => {
    if (document === null) return;
    const bridge = new FrameBridge({
      host: window,
      frame: () => frameRef.current?.contentWindow ?? null,
      channel,
      favorites: latest.current.favorites && {
        imageIds: latest.current.favorites.imageIds,
        enabled: () => latest.current.favorites?.enabled() ?? false,
        save: (imageId, checked) => latest.current.favorites?.save(imageId, checked) ?? Promise.resolve(false),
      },
      images: latest.current.images && {
        imageIds: latest.current.images.imageIds,
        load: (imageId, full, guard) => latest.current.images!.load(imageId, full, guard),
      },
      onPlayback: (state) => latest.current.onPlayback?.(state),
    });
    bridgeRef.current = bridge;
    onCommands?.((time, playing) => bridge.send({ type: "canvas-playback-command", time, playing }));
    return () => {
      bridgeRef.current = null;
      onCommands?.(null);
      bridge.stop();
    };
  }, [channel, document]);

  const sendClock = () => {
    const now = latest.current.clock;
    if (now && now.duration > 0) bridgeRef.current?.send({ type: "canvas-playback-command", time: now.time, playing: now.playing, duration: now.duration });
  };
  useEffect(sendClock, [clock?.time, clock?.duration, clock?.playing]);
  useEffect(() => {
    if (savedFavorites) bridgeRef.current?.send({ type: "canvas-favorites-sync", favoriteImageIds: [...savedFavorites] });
  }, [savedFavorites]);

  const onLoad = () => {
    sendClock();
    const saved = latest.current.favorites?.saved;
    if (saved) bridgeRef.current?.send({ type: "canvas-favorites-sync", favoriteImageIds: [...saved] });
  };

  return (
    <iframe
      ref={frameRef}
      className="canvas-frame"
      title="Isolated creation preview"
      referrerPolicy="no-referrer"
      sandbox={document === null ? "" : "allow-scripts"}
      srcDoc={document ?? page}
      onLoad={onLoad}
    />
  );
}
