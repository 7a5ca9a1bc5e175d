// The one part of a view that follows a text as it is typed.
import { useMemo, useRef, useSyncExternalStore, type ReactNode } from "react";
import type { ValueMark } from "../../views/editor";
import type { TextSource } from "./textStats";

/** Runs a change of the source's text that the view already shows. */
export type ShownAlready = (change: () => void) => void;

/** What a view draws: the text, and its mark where the source has versions. */
interface Drawn {
  text: string;
  version: unknown;
  mark: ValueMark | undefined;
}

/**
 * The text a view draws: the source's at once, but after the next frame for
 * a change made through `shownAlready`. A key press in a long document then
 * paints before React draws the editor again with its own text. Where the
 * source has versions, the text drawn goes with a mark that the editor
 * compares instead of the text: a new long string is copied whole the first
 * time it is compared with itself.
 */
class DrawnText {
  private drawn: Drawn;
  private own = 0;
  private revision = 0;
  // The source's version right after the view's last own change: while it
  // stands, the source's text is the one the view reported.
  private ownVersion: unknown = undefined;

  constructor(private readonly source: TextSource) {
    this.drawn = this.take();
  }

  read = (): Drawn => this.drawn;

  private take(): Drawn {
    const version = this.source.version?.();
    const text = this.source.read();
    const mark = version === undefined ? undefined : { revision: ++this.revision, own: version === this.ownVersion };
    return { text, version, mark };
  }

  /** What to draw now: the same as before while the source is unchanged. */
  private fresh(): Drawn {
    const { version } = this.drawn;
    const unchanged = version === undefined ? this.source.read() === this.drawn.text : this.source.version?.() === version;
    return unchanged ? this.drawn : this.take();
  }

  /** The source's text from now on, without a frame's wait. */
  catchUp(): void {
    this.drawn = this.fresh();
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
      const next = this.fresh();
      if (next === this.drawn) return;
      this.drawn = next;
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
    const before = this.source.version?.();
    this.own += 1;
    try {
      change();
    } finally {
      this.own -= 1;
      // A change that left the source as it was marks nothing as the view's own.
      const after = this.source.version?.();
      this.ownVersion = after !== before ? after : undefined;
    }
  };
}

/**
 * Renders `children` with the source's text (and its mark, see `DrawnText`),
 * again on each change of it, without re-rendering the component around it.
 * A change the children make through `shownAlready` is drawn after the next
 * frame, unless `drawnAtOnceBy` changes first: a view that shows its text
 * another way (raw mode turned on) must not show it without the newest keys.
 */
export function LiveText({
  source,
  drawnAtOnceBy,
  children,
}: {
  source: TextSource;
  drawnAtOnceBy?: unknown;
  children: (text: string, shownAlready: ShownAlready, mark: ValueMark | undefined) => ReactNode;
}) {
  const drawn = useMemo(() => new DrawnText(source), [source]);
  const by = useRef(drawnAtOnceBy);
  if (by.current !== drawnAtOnceBy) {
    by.current = drawnAtOnceBy;
    drawn.catchUp();
  }
  const { text, mark } = useSyncExternalStore(drawn.subscribe, drawn.read);
  return <>{children(text, drawn.shownAlready, mark)}</>;
}
