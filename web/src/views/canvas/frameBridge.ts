// The interface's end of a preview frame's channel: it takes only messages
// that come from this preview's frame on its channel, saves favourites one at
// a time, loads the images the page asks for, and stops answering once the
// preview it belongs to is gone.
import { isFavoriteImageId, readFrameMessage, type InterfaceMessage, type PlaybackState } from "../../model/canvas";

export interface FrameFavorites {
  /** The image ids that occur as favourite checkboxes in the HTML. */
  imageIds: ReadonlySet<string>;
  /** Whether favourites may be saved now (the creation is saved and unchanged). */
  enabled(): boolean;
  save(imageId: string, checked: boolean): Promise<boolean>;
}

export interface FrameImages {
  /** The image ids the HTML references. */
  imageIds: ReadonlySet<string>;
  /**
   * A data URL of the image; two at a time is the store's own limit. `guard`
   * throws once the preview is gone, so a request still waiting reads nothing.
   */
  load(imageId: string, full: boolean, guard: () => void): Promise<string>;
}

export interface FrameBridgeOptions {
  host: Pick<Window, "addEventListener" | "removeEventListener">;
  /** The preview frame's window, once it exists. */
  frame(): Window | null;
  channel: string;
  favorites?: FrameFavorites;
  images?: FrameImages;
  onPlayback?(state: PlaybackState): void;
}

export class FrameBridge {
  readonly #options: FrameBridgeOptions;
  #saving = false;
  #stopped = false;
  readonly #listener = (event: MessageEvent) => this.#receive(event);

  constructor(options: FrameBridgeOptions) {
    this.#options = options;
    options.host.addEventListener("message", this.#listener as EventListener);
  }

  stop(): void {
    this.#stopped = true;
    this.#options.host.removeEventListener("message", this.#listener as EventListener);
  }

  send(message: InterfaceMessage): void {
    const frame = this.#options.frame();
    if (this.#stopped || !frame) return;
    frame.postMessage({ ...message, channel: this.#options.channel }, "*");
  }

  #receive(event: MessageEvent): void {
    const frame = this.#options.frame();
    if (this.#stopped || frame === null || event.source !== frame) return;
    const message = readFrameMessage(event.data, this.#options.channel);
    if (!message) return;
    if (message.type === "canvas-playback") this.#options.onPlayback?.({ duration: message.duration, time: message.time, playing: message.playing });
    else if (message.type === "canvas-favorite") void this.#favorite(message.imageId, message.checked);
    else void this.#image(message.imageId, message.full);
  }

  async #favorite(imageId: string, checked: boolean): Promise<void> {
    const favorites = this.#options.favorites;
    if (!favorites || this.#saving || !isFavoriteImageId(imageId) || !favorites.imageIds.has(imageId) || !favorites.enabled()) {
      return this.send({ type: "canvas-favorite-result", saved: false });
    }
    this.#saving = true;
    let saved = false;
    try {
      saved = await favorites.save(imageId, checked);
    } catch {
      saved = false;
    } finally {
      this.#saving = false;
    }
    this.send({ type: "canvas-favorite-result", saved });
  }

  async #image(imageId: string, full: boolean): Promise<void> {
    const images = this.#options.images;
    if (!images || !images.imageIds.has(imageId)) return;
    try {
      const data = await images.load(imageId, full, () => {
        if (this.#stopped) throw new Error("The preview was closed.");
      });
      this.send({ type: "canvas-image-result", imageId, full, data });
    } catch {
      this.send({ type: "canvas-image-result", imageId, full });
    }
  }
}
