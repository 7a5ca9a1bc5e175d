// Pages of a structured Canvas with its images inlined: the read-only
// snapshot, the movie a video export plays, and the portable player page of
// its public form. They share the preview queue, so they run one at a time
// in request order with the HTML previews.
import {
  RENDER_TOO_LARGE, canvasMovie, canvasSnapshot, renderByteLimit, renderDesignPage, type CanvasDefinition, type CanvasMovieRendering,
  type CanvasSnapshotRendering,
} from "../../model/canvas";
import { parseCanvasDefinition } from "../../model/canvas/definition";
import { declassifyCanvas } from "../../model/canvas/declassify";
import { portableCanvasHtml, portableNonce } from "../../model/canvas/portable/portableCanvasFile";
import { dataUrl, type CanvasMedia, type Guard } from "./canvasMedia";
import type { NarrationFacts } from "./designStorage";

export const SNAPSHOT_IMAGES_TOO_LARGE = "Canvas snapshot exceeds its image size limit.";
export const INTERACTIVE_TOO_LARGE = "Interactive Canvas exceeds its image size limit.";

/** A Canvas checked as a save checks it, with its recording when it names one. */
export interface PreparedCanvas {
  definition: CanvasDefinition;
  recording: NarrationFacts | null;
}

export type PrepareCanvas = (ownerPath: string, definition: unknown, guard: Guard) => Promise<PreparedCanvas>;

export interface SnapshotPreviewOptions {
  /** The heading; the Canvas's own title unless given. */
  title?: string;
  stepIndex?: number;
  /** A preview shown on screen inlines full images; others their display previews. */
  screen?: boolean;
}

export type StructuredSnapshotPreview = CanvasSnapshotRendering & { page: string };
export type StructuredVideoPreview = CanvasMovieRendering & { page: string; audioId: string | null };

export class StructuredPreviews {
  readonly #media: CanvasMedia;
  readonly #prepare: PrepareCanvas;

  constructor(media: CanvasMedia, prepare: PrepareCanvas) {
    this.#media = media;
    this.#prepare = prepare;
  }

  /** The rendering as a safe page with its images inlined, within the page limit. */
  async #inline(ownerPath: string, rendering: { html: string; css: string; imageIds: string[] }, full: boolean, guard: Guard): Promise<string> {
    const images = new Map<string, string>();
    for (const imageId of rendering.imageIds) {
      images.set(imageId, await this.#media.displayImage(ownerPath, imageId, full, guard));
      guard();
    }
    try {
      return renderDesignPage({ html: rendering.html, css: rendering.css }, images, renderByteLimit(this.#media.limits));
    } catch (error) {
      if (error instanceof Error && error.message === RENDER_TOO_LARGE) throw new Error(SNAPSHOT_IMAGES_TOO_LARGE);
      throw error;
    }
  }

  snapshot(ownerPath: string, definition: unknown, options: SnapshotPreviewOptions, guard: Guard): Promise<StructuredSnapshotPreview> {
    return this.#media.queued(async () => {
      guard();
      const prepared = await this.#prepare(ownerPath, definition, guard);
      const rendering = canvasSnapshot(prepared.definition, { title: options.title ?? prepared.definition.title, stepIndex: options.stepIndex });
      const page = await this.#inline(ownerPath, rendering, options.screen === true, guard);
      return { ...rendering, page };
    });
  }

  video(ownerPath: string, definition: unknown, guard: Guard): Promise<StructuredVideoPreview> {
    return this.#media.queued(async () => {
      guard();
      const prepared = await this.#prepare(ownerPath, definition, guard);
      const movie = canvasMovie(prepared.definition, prepared.recording);
      const page = await this.#inline(ownerPath, movie, false, guard);
      return { ...movie, page, audioId: prepared.definition.recording?.audioId ?? null };
    });
  }

  /** The portable player page of the Canvas's public form, its full images under their public ids. */
  interactive(ownerPath: string, definition: unknown, guard: Guard): Promise<string> {
    return this.#media.queued(async () => {
      guard();
      const limit = renderByteLimit(this.#media.limits);
      const { definition: shared, privateIds } = declassifyCanvas(parseCanvasDefinition(definition));
      const images: Record<string, string> = {};
      let bytes = 0;
      for (const [publicId, privateId] of privateIds) {
        const image = dataUrl(await this.#media.readImage(ownerPath, privateId));
        guard();
        bytes += image.length;
        if (bytes > limit) throw new Error(INTERACTIVE_TOO_LARGE);
        images[publicId] = image;
      }
      const page = portableCanvasHtml(shared, images, portableNonce());
      if (new TextEncoder().encode(page).length > limit) throw new Error(INTERACTIVE_TOO_LARGE);
      return page;
    });
  }
}
