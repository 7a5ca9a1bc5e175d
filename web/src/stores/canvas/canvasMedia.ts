// Cached access to a document's Canvas images and narration facts, the
// checks a page must pass before it is saved, and rendered previews with
// their images inlined. Previews run one at a time in request order.
import {
  MIB, RENDER_TOO_LARGE, LAZY_IMAGE_STYLE, htmlImageIds, markLazyImages, narrationIds, renderByteLimit, renderDesignPage, type CanvasLimits,
} from "../../model/canvas";
import { isLowerUuidV4 } from "../../model/documents";
import { BoundedCache, SharedRuns, TaskLimit, TaskQueue } from "./boundedCache";
import type { DesignStorage, ImageFacts, NarrationFacts, StoredImage } from "./designStorage";

export type Guard = () => void;

const SETTINGS_HINT = "Increase Canvas image size limit in Settings → View → Canvas.";
export const IMAGE_ACCESS_UNAVAILABLE = "Canvas image access is unavailable.";
export const NARRATION_ACCESS_UNAVAILABLE = "Canvas narration access is unavailable.";

export const tooManyImages = (count: number, limits: CanvasLimits) => `This canvas has ${count} images, above your ${limits.imageCount}-image limit.`;
export const imagesTooLarge = (limits: CanvasLimits) => `Canvas images exceed your ${limits.imageMiB} MiB limit.`;

export const dataUrl = (image: StoredImage) => `data:${image.mimeType};base64,${image.data}`;

/** The bytes a base64 text decodes to. */
export function decodedSize(base64: string): number {
  const padding = base64.endsWith("==") ? 2 : base64.endsWith("=") ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - padding;
}

const imageCacheSize = (image: StoredImage) => 2 * image.data.length;
const key = (...parts: unknown[]) => JSON.stringify(parts);

export interface PreviewInput {
  html: string;
  css: string;
  favorites: readonly string[];
}

export class CanvasMedia {
  readonly #storage: DesignStorage;
  readonly #limits: () => CanvasLimits;
  readonly #fullImages = new BoundedCache<{ revision: string | null; image: StoredImage }>(64, 16_777_216, (entry) => imageCacheSize(entry.image));
  readonly #displayPreviews = new BoundedCache<StoredImage>(96, 33_554_432, imageCacheSize);
  readonly #renderedPreviews = new BoundedCache<string>(8, 8_388_608, (page) => 2 * page.length);
  readonly #fullReads = new SharedRuns<StoredImage>();
  readonly #previewReads = new SharedRuns<StoredImage>();
  readonly #displayLimit = new TaskLimit(2);
  readonly #previews = new TaskQueue();

  constructor(storage: DesignStorage, limits: () => CanvasLimits) {
    this.#storage = storage;
    this.#limits = limits;
  }

  get limits(): CanvasLimits {
    return this.#limits();
  }

  async #facts(ownerPath: string, imageId: string): Promise<ImageFacts | null> {
    return this.#storage.imageInfo ? this.#storage.imageInfo(ownerPath, imageId) : null;
  }

  /** The full image, read once per owner, image and revision. */
  async readImage(ownerPath: string, imageId: string): Promise<StoredImage> {
    const read = this.#storage.readImage?.bind(this.#storage);
    if (!read) throw new Error(IMAGE_ACCESS_UNAVAILABLE);
    const before = await this.#facts(ownerPath, imageId);
    const revision = before?.revision ?? null;
    const cacheKey = key(ownerPath, imageId);
    const cached = this.#fullImages.get(cacheKey);
    if (cached && revision !== null && cached.revision === revision) return cached.image;
    return this.#fullReads.run(key(ownerPath, imageId, revision), async () => {
      const image = await read(ownerPath, imageId);
      if (revision !== null) {
        const after = await this.#facts(ownerPath, imageId);
        if (after?.revision !== revision) throw new Error("The Canvas image changed while it was being read. Try again.");
        this.#fullImages.set(cacheKey, { revision, image });
      }
      return image;
    });
  }

  /** An image as a data URL for a view: its display preview unless the full image is asked for. */
  displayImage(ownerPath: string, imageId: string, full: boolean, guard: Guard): Promise<string> {
    return this.#displayLimit.run(async () => {
      guard();
      if (!isLowerUuidV4(imageId)) throw new Error("Invalid Canvas image ID.");
      const readPreview = this.#storage.readDisplayPreview?.bind(this.#storage);
      if (full || !readPreview) return dataUrl(await this.readImage(ownerPath, imageId));
      const facts = await this.#facts(ownerPath, imageId);
      guard();
      const cacheKey = key(ownerPath, imageId, facts?.revision ?? null);
      const cached = facts ? this.#displayPreviews.get(cacheKey) : undefined;
      if (cached) return dataUrl(cached);
      const image = await this.#previewReads.run(cacheKey, async () => {
        const read = await readPreview(ownerPath, imageId);
        if (facts) {
          const after = await this.#facts(ownerPath, imageId);
          if (after?.revision !== facts.revision) throw new Error("Canvas image changed. Try again.");
          this.#displayPreviews.set(cacheKey, read);
        }
        return read;
      });
      guard();
      return dataUrl(image);
    });
  }

  async readNarration(ownerPath: string, audioId: string): Promise<NarrationFacts> {
    if (!this.#storage.readNarration) throw new Error(NARRATION_ACCESS_UNAVAILABLE);
    return this.#storage.readNarration(ownerPath, audioId);
  }

  async #checkNarration(ownerPath: string, html: string, guard: Guard): Promise<void> {
    for (const audioId of narrationIds(html)) {
      await this.readNarration(ownerPath, audioId);
      guard();
    }
  }

  async #summedFacts(ownerPath: string, imageIds: readonly string[], guard: Guard): Promise<{ bytes: number; revisions: string[] } | null> {
    if (!this.#storage.imageInfo) return null;
    let bytes = 0;
    const revisions: string[] = [];
    for (const imageId of imageIds) {
      const facts = await this.#facts(ownerPath, imageId);
      guard();
      if (!facts) return null;
      bytes += facts.bytes;
      revisions.push(facts.revision);
    }
    return { bytes, revisions };
  }

  /**
   * The checks a page passes before it is saved: its narration readable, and
   * its images within the count, the summed size and the page estimate.
   * `imageElements` counts the image elements the page shows, repeats included.
   */
  async validatePage(ownerPath: string, page: { html: string; css: string; imageElements: readonly string[] }, guard: Guard): Promise<void> {
    const limits = this.#limits();
    await this.#checkNarration(ownerPath, page.html, guard);
    const imageIds = [...new Set(page.imageElements)];
    if (imageIds.length > limits.imageCount) throw new Error(tooManyImages(imageIds.length, limits));
    const sizes = new Map<string, number>();
    for (const imageId of imageIds) {
      // Without stored facts the image itself tells its size.
      const facts = await this.#facts(ownerPath, imageId);
      sizes.set(imageId, facts ? facts.bytes : decodedSize((await this.readImage(ownerPath, imageId)).data));
      guard();
    }
    const total = [...sizes.values()].reduce((sum, bytes) => sum + bytes, 0);
    if (total > limits.imageMiB * MIB) throw new Error(imagesTooLarge(limits));
    const utf8 = new TextEncoder();
    let estimate = utf8.encode(page.html).length + utf8.encode(page.css).length + 1_024;
    for (const imageId of page.imageElements) estimate += 4 * Math.ceil(sizes.get(imageId)! / 3) + 32;
    if (estimate > renderByteLimit(limits)) throw new Error("The rendered canvas exceeds its image size limit, including repeated views.");
  }

  /** Work that must take its turn with the previews. */
  queued<T>(work: () => Promise<T>): Promise<T> {
    return this.#previews.run(work);
  }

  /** The safe page of an HTML design with its full images inlined. */
  preview(ownerPath: string, input: PreviewInput, guard: Guard): Promise<string> {
    return this.#previews.run(() => this.#render(ownerPath, input, guard, true));
  }

  /** The safe page with its images left for the frame's loader. */
  interactivePreview(ownerPath: string, input: PreviewInput, guard: Guard): Promise<string> {
    return this.#previews.run(() => this.#render(ownerPath, input, guard, false));
  }

  async #render(ownerPath: string, input: PreviewInput, guard: Guard, inline: boolean): Promise<string> {
    guard();
    const limits = this.#limits();
    await this.#checkNarration(ownerPath, input.html, guard);
    const imageIds = htmlImageIds(input.html);
    if (imageIds.length > limits.imageCount) {
      throw new Error(`${tooManyImages(imageIds.length, limits)} Increase Images per canvas in Settings → View → Canvas.`);
    }
    const facts = await this.#summedFacts(ownerPath, imageIds, guard);
    if (facts && facts.bytes > limits.imageMiB * MIB) throw new Error(imagesTooLarge(limits));
    const cacheKey = facts ? key(ownerPath, input.html, input.css, input.favorites, facts.revisions, limits, inline) : null;
    const cached = cacheKey ? this.#renderedPreviews.get(cacheKey) : undefined;
    if (cached !== undefined) return cached;

    const images = new Map<string, string>();
    if (inline) {
      let bytes = 0;
      for (const imageId of imageIds) {
        const image = await this.readImage(ownerPath, imageId);
        guard();
        bytes += decodedSize(image.data);
        if (bytes > limits.imageMiB * MIB) throw new Error(`${imagesTooLarge(limits)} ${SETTINGS_HINT}`);
        images.set(imageId, dataUrl(image));
      }
    }
    const design = inline
      ? { html: input.html, css: input.css, favoriteImageIds: input.favorites }
      : { html: markLazyImages(input.html), css: `${input.css}${LAZY_IMAGE_STYLE}`, favoriteImageIds: input.favorites };
    let page: string;
    try {
      page = renderDesignPage(design, images, renderByteLimit(limits));
    } catch (error) {
      if (error instanceof Error && error.message === RENDER_TOO_LARGE) {
        throw new Error(`The rendered canvas exceeds ${renderByteLimit(limits) / MIB} MiB, including repeated image views. ${SETTINGS_HINT.replace(/\.$/, "")}, or use fewer repeated full-size views.`);
      }
      throw error;
    }
    guard();
    if (cacheKey) this.#renderedPreviews.set(cacheKey, page);
    return page;
  }
}
