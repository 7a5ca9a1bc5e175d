// The Browser pane's stand-in for the native page view: it reserves the
// rectangle the core lays the page over, and shows a still image of the page
// or a local image or video in its place when the page cannot be shown.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { browserClient } from "../../platform/native/browserClient";
import { convertFileSrc } from "../../platform/shell";
import { createFrameScheduler } from "../../ui/frameScheduler";
import "./browserHost.css";
import { BrowserHostSession, type BrowserRequest, type ShownMedia } from "./hostSession";
import { useVerificationSheetOpen } from "./useVerificationSheetOpen";

export interface BrowserHostProps {
  active: boolean;
  frozen: boolean;
  request: BrowserRequest | null;
  onError: (message: string) => void;
  notification?: ReactNode;
  controlsAtTop: boolean;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export function BrowserHost(props: BrowserHostProps) {
  const page = useRef<HTMLDivElement>(null);
  const snapshotImage = useRef<HTMLImageElement>(null);
  const [snapshot, setSnapshot] = useState<string | null>(null);
  const [media, setMedia] = useState<ShownMedia | null>(null);
  const onError = useRef(props.onError);
  onError.current = props.onError;
  const sheetOpen = useVerificationSheetOpen();
  const drawn = useRef<(() => void) | null>(null);

  const session = useRef<BrowserHostSession | null>(null);
  useEffect(() => {
    const made = new BrowserHostSession({
      client: browserClient,
      measure: () => {
        const rect = page.current?.getBoundingClientRect();
        return rect ? { x: rect.left, y: rect.top, width: rect.width, height: rect.height } : null;
      },
      fileSrc: convertFileSrc,
      onError: (message) => onError.current(message),
      showSnapshot: (src) =>
        new Promise<void>((resolve) => {
          drawn.current = resolve;
          setSnapshot((old) => {
            if (old) URL.revokeObjectURL(old);
            return src;
          });
          if (src === null) resolve();
        }),
      showMedia: setMedia,
      later: (run, ms) => void setTimeout(run, ms),
    });
    session.current = made;
    // Leaving the page hides a shown view.
    return () => {
      made.dispose();
      session.current = null;
    };
  }, []);

  // Once the still image is decoded and two frames have been drawn, the page may go.
  useEffect(() => {
    const image = snapshotImage.current;
    const resolve = drawn.current;
    if (!snapshot || !image || !resolve) return;
    drawn.current = null;
    void image
      .decode()
      .catch(() => undefined)
      .then(nextFrame)
      .then(nextFrame)
      .then(resolve);
  }, [snapshot]);

  const covered = props.frozen || sheetOpen;
  useEffect(() => {
    session.current?.update({ active: props.active, covered, controlsAtTop: props.controlsAtTop });
  }, [props.active, covered, props.controlsAtTop]);

  useEffect(() => {
    if (props.request) session.current?.request(props.request);
  }, [props.request]);

  useEffect(() => {
    const scheduler = createFrameScheduler<null>(() => session.current?.boundsChanged());
    const schedule = () => scheduler.schedule(null);
    const observer = new ResizeObserver(schedule);
    if (page.current) observer.observe(page.current);
    window.addEventListener("resize", schedule);
    return () => {
      scheduler.cancel();
      observer.disconnect();
      window.removeEventListener("resize", schedule);
    };
  }, []);

  return (
    <div className="browser-view">
      <div ref={page} className="browser-view-page">
        {snapshot ? <img ref={snapshotImage} className="browser-snapshot" src={snapshot} alt="" draggable={false} /> : null}
        {media ? (
          <div className="browser-media">
            {media.kind === "image" ? (
              <img src={media.src} alt={media.title} draggable={false} />
            ) : (
              <video src={media.src} controls autoPlay />
            )}
            <button type="button" className="browser-media-back" title="Back to the web page" aria-label="Back to the web page" onClick={() => session.current?.closeMedia()}>
              {media.title}
            </button>
          </div>
        ) : null}
      </div>
      {props.notification ? <div className="browser-notification-strip">{props.notification}</div> : null}
    </div>
  );
}
