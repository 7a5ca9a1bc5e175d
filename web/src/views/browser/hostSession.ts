// What the browser host asks of the native page view, in order: it shows the
// view exactly while the pane is active, uncovered and shows no local media,
// stands in with a still image while the page is covered, and keeps the
// view's rectangle in step with the pane.
import type { BrowserBounds, BrowserClient } from "../../platform/native/browserClient";
import type { MediaKind } from "../../model/browser/addresses";

export const SHOW_FAILED = "Couldn't open that page in the Browser.";
export const MEDIA_FAILED = "Couldn't show that file. Select it again to restore access.";
/** How long the still image stays after the page view is back, so the two never leave a gap. */
export const SNAPSHOT_LINGER_MS = 120;

export type BrowserRequest =
  | { kind: "url"; url: string; nonce: number }
  | { kind: "media"; path: string; media: MediaKind; title: string; nonce: number };

export interface ShownMedia {
  src: string;
  kind: MediaKind;
  title: string;
}

export interface HostInputs {
  active: boolean;
  covered: boolean;
  controlsAtTop: boolean;
}

export interface HostRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface HostSessionDeps {
  client: Pick<BrowserClient, "show" | "hide" | "setBounds" | "navigate" | "snapshot" | "allowLocalMedia">;
  /** The pane's rectangle in window pixels, or null while it is not laid out. */
  measure: () => HostRect | null;
  /** The address through which the page loads a local file the core allowed. */
  fileSrc: (path: string) => string;
  onError: (message: string) => void;
  /** Shows (a blob address) or removes (null) the still image; resolves once it is on screen. */
  showSnapshot: (src: string | null) => Promise<void>;
  showMedia: (media: ShownMedia | null) => void;
  later: (run: () => void, ms: number) => void;
  log?: (label: string, error: unknown) => void;
}

/** The bounds to send for a rectangle: whole pixels, none for an empty rectangle. */
export function boundsOf(rect: HostRect | null, pillTop: boolean): BrowserBounds | null {
  if (!rect || rect.width < 1 || rect.height < 1) return null;
  return { x: Math.round(rect.x), y: Math.round(rect.y), width: Math.round(rect.width), height: Math.round(rect.height), pillTop };
}

const sameBounds = (a: BrowserBounds | null, b: BrowserBounds) =>
  a !== null && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height && a.pillTop === b.pillTop;

export class BrowserHostSession {
  #inputs: HostInputs = { active: false, covered: false, controlsAtTop: false };
  #queue: Promise<void> = Promise.resolve();
  #shown = false;
  #lastBounds: BrowserBounds | null = null;
  #pending: string | null = null;
  #focusNext = false;
  #media: ShownMedia | null = null;
  #handledNonce: number | null = null;
  // Counts shows and hides, so that a late removal of the still image knows it is stale.
  #turn = 0;
  #latestRequest = 0;
  #disposed = false;

  constructor(private readonly deps: HostSessionDeps) {}

  get shown(): boolean {
    return this.#shown;
  }

  get #visible(): boolean {
    const { active, covered } = this.#inputs;
    return active && !covered && this.#media === null && !this.#disposed;
  }

  /** Resolves once every step asked for so far has run. */
  idle(): Promise<void> {
    return this.#queue;
  }

  update(inputs: HostInputs): void {
    const before = this.#inputs;
    const wasVisible = this.#visible;
    this.#inputs = inputs;
    if (inputs.active && !before.active) this.#focusNext = true;
    if (this.#visible !== wasVisible || (this.#visible && !this.#shown)) this.#settle();
    else if (inputs.controlsAtTop !== before.controlsAtTop) this.#enqueue("Browser bounds:", () => this.#resend());
  }

  request(request: BrowserRequest): void {
    if (request.nonce === this.#handledNonce) return;
    this.#handledNonce = request.nonce;
    const asked = ++this.#latestRequest;
    if (request.kind === "url") {
      this.#pending = request.url;
      if (this.#media !== null) return this.#setMedia(null);
      // Queued behind a show under way, which leaves the address to this step.
      if (this.#visible) this.#enqueue("Browser:", () => this.#navigate());
      return;
    }
    this.deps.client.allowLocalMedia(request.path).then(
      (path) => {
        if (asked !== this.#latestRequest || this.#disposed) return;
        this.#setMedia({ src: this.deps.fileSrc(path), kind: request.media, title: request.title });
      },
      (error: unknown) => {
        if (asked !== this.#latestRequest) return;
        this.#log("Browser media:", error);
        this.deps.onError(MEDIA_FAILED);
      },
    );
  }

  /** "Back to the web page". */
  closeMedia(): void {
    if (this.#media !== null) this.#setMedia(null);
  }

  /** The pane moved or changed size; called at most once per display frame. */
  boundsChanged(): void {
    if (!this.#visible) return;
    if (this.#shown) this.#enqueue("Browser bounds:", () => this.#follow());
    else this.#enqueue("Browser:", () => this.#show());
  }

  /** The host is leaving the page. */
  dispose(): void {
    this.#disposed = true;
    this.#settle();
  }

  #setMedia(media: ShownMedia | null): void {
    const wasVisible = this.#visible;
    this.#media = media;
    this.deps.showMedia(media);
    if (this.#visible !== wasVisible) this.#settle();
  }

  #settle(): void {
    if (this.#visible) this.#enqueue("Browser:", () => this.#show());
    else this.#enqueue("Browser:", () => this.#hide());
  }

  #enqueue(label: string, step: () => Promise<void>): void {
    this.#queue = this.#queue.then(step).catch((error: unknown) => this.#log(label, error));
  }

  #log(label: string, error: unknown): void {
    (this.deps.log ?? ((l, e) => console.error(l, e)))(label, error);
  }

  #bounds(): BrowserBounds | null {
    return boundsOf(this.deps.measure(), this.#inputs.controlsAtTop);
  }

  async #show(): Promise<void> {
    if (!this.#visible || this.#shown) return;
    const bounds = this.#bounds();
    if (!bounds) return;
    const url = this.#pending;
    this.#pending = null;
    const focus = this.#focusNext && url === null;
    this.#focusNext = false;
    try {
      await this.deps.client.show(bounds, url, focus);
    } catch (error) {
      this.deps.onError(SHOW_FAILED);
      throw error;
    }
    this.#shown = true;
    this.#lastBounds = bounds;
    // A page hidden again meanwhile keeps its still image; a later show takes it away itself.
    const turn = ++this.#turn;
    this.deps.later(() => {
      if (turn === this.#turn) void this.deps.showSnapshot(null);
    }, SNAPSHOT_LINGER_MS);
  }

  async #hide(): Promise<void> {
    if (this.#visible || !this.#shown) return;
    this.#turn++;
    const { active, covered } = this.#inputs;
    if (active && covered && this.#media === null && !this.#disposed) await this.#standIn();
    await this.deps.client.hide();
    this.#shown = false;
  }

  // A still image of the page stands where the page was until it comes back.
  async #standIn(): Promise<void> {
    try {
      const jpeg = await this.deps.client.snapshot();
      await this.deps.showSnapshot(URL.createObjectURL(new Blob([jpeg as BlobPart], { type: "image/jpeg" })));
    } catch (error) {
      this.#log("Browser snapshot:", error);
    }
  }

  async #navigate(): Promise<void> {
    const url = this.#pending;
    if (url === null || !this.#shown || !this.#visible) return;
    this.#pending = null;
    await this.deps.client.navigate(url);
  }

  async #follow(): Promise<void> {
    if (!this.#shown || !this.#visible) return;
    const bounds = this.#bounds();
    if (!bounds || sameBounds(this.#lastBounds, bounds)) return;
    await this.deps.client.setBounds(bounds);
    this.#lastBounds = bounds;
  }

  async #resend(): Promise<void> {
    if (!this.#shown || !this.#lastBounds || this.#lastBounds.pillTop === this.#inputs.controlsAtTop) return;
    const bounds = { ...this.#lastBounds, pillTop: this.#inputs.controlsAtTop };
    await this.deps.client.setBounds(bounds);
    this.#lastBounds = bounds;
  }
}
