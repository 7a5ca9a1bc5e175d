// The one part of a view that follows a text as it is typed.
import { useMemo, useRef, useSyncExternalStore, type ReactNode } from "react";
import type { TextSource } from "./textStats";

/** Runs a change of the source's text that the view already shows. */
export type ShownAlready = (change: () => void) => void;

/**
 * The text a view draws: the source's at once, but after the next frame for
 * a change made through `shownAlready`. A key press in a long document then
 * paints before React draws the editor again with its own text, and what
 * that drawing compares of the text (a new long string is copied whole the
 * first time it is compared) is no part of the key's time.
 */
class DrawnText {
  private text: string;
  private own = 0;

  constructor(private readonly source: TextSource) {
    this.text = source.read();
  }

  read = (): string => this.text;

  /** The source's text from now on, without a frame's wait. */
  catchUp(): void {
    this.text = this.source.read();
  }

  subscribe = (listener: () => void): (() => void) => {
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let waiting = false;
    // Drawing at once (a change from elsewhere) drops the frame asked for
    // meanwhile, which would otherwise outlive the view.
    const cancel = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
    const settle = () => {
      cancel();
      waiting = false;
      this.text = this.source.read();
      listener();
    };
    const stop = this.source.subscribe(() => {
      if (this.own === 0) return settle();
      if (waiting) return;
      waiting = true;
      frame = requestAnimationFrame(() => (timer = setTimeout(settle, 0)));
    });
    // What changed between the first read and now.
    settle();
    return () => {
      stop();
      cancel();
    };
  };

  shownAlready: ShownAlready = (change) => {
    this.own += 1;
    try {
      change();
    } finally {
      this.own -= 1;
    }
  };
}

/**
 * Renders `children` with the source's text, again on each change of it,
 * without re-rendering the component around it. A change the children make
 * through `shownAlready` is drawn after the next frame, unless `drawnAtOnceBy`
 * changes first: a view that shows its text another way (raw mode turned on)
 * must not show it without the newest keys.
 */
export function LiveText({
  source,
  drawnAtOnceBy,
  children,
}: {
  source: TextSource;
  drawnAtOnceBy?: unknown;
  children: (text: string, shownAlready: ShownAlready) => ReactNode;
}) {
  const drawn = useMemo(() => new DrawnText(source), [source]);
  const by = useRef(drawnAtOnceBy);
  if (by.current !== drawnAtOnceBy) {
    by.current = drawnAtOnceBy;
    drawn.catchUp();
  }
  const text = useSyncExternalStore(drawn.subscribe, drawn.read);
  return <>{children(text, drawn.shownAlready)}</>;
}
