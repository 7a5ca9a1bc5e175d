// Turns a saved Canvas creation into the content a publication carries: a
// structured Canvas as its declassified definition or its read-only
// snapshot, an HTML creation as its rendered preview, with every image
// compressed one at a time to share one budget. The creation is read again
// before and after, so what is published is what the user saved.
import { canvasLimits, canvasSnapshot, narrationIds, renderByteLimit, renderDesignPage } from "../../../model/canvas";
import { canvasImageIds, parseCanvasDefinition } from "../../../model/canvas/definition";
import { declassifyCanvas, publicCanvasImageId } from "../../../model/canvas/declassify";
import { portableCanvasHtml, portableNonce } from "../../../model/canvas/portable/portableCanvasFile";
import type { CompressedImage } from "./compressCanvasImage";
import { canvasImageSource, imageSources, inlinePublicImages, parseMarkup, pointAtPublicImages, publicImageName, stripForSharing } from "./sharedMarkup";

export const IMAGE_BUDGET = 524_288;
export const VIEWING_LIMIT = 2_097_152;
const MAX_IMAGES = 48;
const MAX_ELEMENTS = 3_900;
const IMAGE_ELEMENT_BYTES = 64;
const INTERACTIVE_NOTICE = "<main>Interactive Canvas · JavaScript required. Saved recordings stay in Velmar; installed browser voices are optional.</main>";
const PLACEHOLDER = { mediaType: "image/png", dataBase64: "AAAA" } as const;
const NARRATED = "Sharing recorded narration is not available yet. Choose a Canvas without narration.";

export interface CanvasSnapshot {
  html: string;
  css: string;
  images: ({ id: string } & CompressedImage)[];
  structured?: unknown;
}

/** The parts of a design handle the capture reads. */
export interface CapturedCreation {
  ownerPath: string;
  documentId: string;
  version: string;
  design: { id: string; title: string; html?: string; css?: string; favoriteImageIds?: readonly string[]; structured?: unknown };
}

/** The parts of the design store the capture needs. */
export interface CaptureStore {
  retain(handle: CapturedCreation): () => void;
  open(ownerPath: string, id: string): Promise<CapturedCreation>;
  /** Checks the Canvas's definition, recording and images as a save would. */
  prepareCanvas(ownerPath: string, definition: unknown): Promise<unknown>;
  /** The rendered preview of an HTML creation, its images inlined. */
  preview(ownerPath: string, html: string, css: string, favorites: readonly string[]): Promise<string>;
  /** An image at display size, as a data URL. */
  displayImage(ownerPath: string, imageId: string, full: boolean): Promise<string>;
  /** The publication's own check of a snapshot; throws with its refusal. */
  checkSnapshot(snapshot: CanvasSnapshot): CanvasSnapshot;
}

export type Compressor = (dataUrl: string, byteLimit: number) => Promise<CompressedImage>;

/** What is shared before its images: the markup and where each image comes from. */
interface Shape {
  html: string;
  css: string;
  structured?: unknown;
  /** A data URL, or a Canvas image id to read at display size. */
  images: { imageId?: string; dataUrl?: string }[];
  budget: number;
  /** Runs once the shape passed its first check, before any image is read. */
  prepare?: () => Promise<unknown>;
}

const tooManyImages = (count: number, collection: boolean) =>
  count > MAX_IMAGES ? new Error(`Share a Canvas with at most ${MAX_IMAGES} images.${collection ? " This collection was not shortened." : ""}`) : null;
const utf8Length = (text: string) => new TextEncoder().encode(text).length;

function interactiveShape(store: CaptureStore, ownerPath: string, definition: ReturnType<typeof parseCanvasDefinition>): Shape {
  const imageIds = canvasImageIds(definition);
  const refused = tooManyImages(imageIds.length, true);
  if (refused) throw refused;
  return {
    html: INTERACTIVE_NOTICE, css: "", structured: declassifyCanvas(definition).definition,
    images: imageIds.map((imageId) => ({ imageId })), budget: Math.floor(IMAGE_BUDGET / Math.max(1, imageIds.length)),
    prepare: () => store.prepareCanvas(ownerPath, definition),
  };
}

function snapshotShape(store: CaptureStore, ownerPath: string, title: string, definition: ReturnType<typeof parseCanvasDefinition>): Shape {
  const refused = tooManyImages(canvasImageIds(definition).length, true);
  if (refused) throw refused;
  const snapshot = canvasSnapshot(definition, { title });
  const doc = parseMarkup(snapshot.html);
  if (doc.body.querySelectorAll("*").length > MAX_ELEMENTS) throw new Error("This Canvas has too many elements for sharing.");
  const imageElements = doc.body.querySelectorAll("img").length;
  const markup = utf8Length(snapshot.html) + utf8Length(snapshot.css);
  const budget = Math.min(
    Math.floor(IMAGE_BUDGET / Math.max(1, snapshot.imageIds.length)),
    Math.floor((3 * (VIEWING_LIMIT - markup - IMAGE_ELEMENT_BYTES * imageElements)) / (4 * Math.max(1, imageElements))),
  );
  if (budget <= 0) throw new Error("This Canvas cannot fit the online viewing limit.");
  pointAtPublicImages(doc, snapshot.imageIds.map(canvasImageSource));
  return {
    html: doc.body.innerHTML, css: snapshot.css, images: snapshot.imageIds.map((imageId) => ({ imageId })), budget,
    prepare: () => store.prepareCanvas(ownerPath, definition),
  };
}

async function htmlShape(store: CaptureStore, creation: CapturedCreation, check: () => void): Promise<Shape> {
  const { design } = creation;
  if (narrationIds(design.html ?? "").length > 0) throw new Error(NARRATED);
  const page = await store.preview(creation.ownerPath, design.html ?? "", design.css ?? "", design.favoriteImageIds ?? []);
  check();
  const doc = parseMarkup(page);
  const sources = imageSources(doc);
  const refused = tooManyImages(sources.length, false);
  if (refused) throw refused;
  pointAtPublicImages(doc, sources);
  stripForSharing(doc);
  const css = [...doc.querySelectorAll("style")].map((style) => style.textContent ?? "").join("");
  for (const style of doc.body.querySelectorAll("style")) style.remove();
  return { html: doc.body.innerHTML, css, images: sources.map((dataUrl) => ({ dataUrl })), budget: Math.floor(IMAGE_BUDGET / Math.max(1, sources.length)) };
}

export async function captureCanvasPublication(store: CaptureStore, creation: CapturedCreation, check: () => void, compress: Compressor, interactive: boolean) {
  const release = store.retain(creation);
  try {
    const unchanged = async (message: string) => {
      const current = await store.open(creation.ownerPath, creation.design.id);
      check();
      if (current.documentId !== creation.documentId || current.version !== creation.version) throw new Error(message);
      return current;
    };
    const opened = await unchanged("This Canvas changed. Reload it before sharing.");
    let shape: Shape;
    if (opened.design.structured !== undefined) {
      const definition = parseCanvasDefinition(opened.design.structured);
      if (definition.recording !== undefined) throw new Error(NARRATED);
      shape = interactive ? interactiveShape(store, opened.ownerPath, definition) : snapshotShape(store, opened.ownerPath, opened.design.title, definition);
    } else {
      shape = await htmlShape(store, opened, check);
    }

    const snapshotOf = (images: CanvasSnapshot["images"]): CanvasSnapshot =>
      ({ html: shape.html, css: shape.css, images, ...(shape.structured === undefined ? {} : { structured: shape.structured }) });
    store.checkSnapshot(snapshotOf(shape.images.map((_, index) => ({ id: publicImageName(index), ...PLACEHOLDER }))));
    if (shape.prepare) {
      await shape.prepare();
      check();
    }
    const images: CanvasSnapshot["images"] = [];
    for (const [index, source] of shape.images.entries()) {
      const shown = source.dataUrl ?? (await store.displayImage(opened.ownerPath, source.imageId!, false));
      check();
      const compressed = await compress(shown, shape.budget);
      check();
      images.push({ id: publicImageName(index), ...compressed });
    }
    const canvas = store.checkSnapshot(snapshotOf(images));
    await unchanged("This Canvas changed while preparing sharing. Reopen sharing.");
    return {
      title: opened.design.title,
      body: "",
      fileData: { filePath: opened.ownerPath, tasks: [], notes: [], resources: [] },
      canvas,
    };
  } finally {
    release();
  }
}

const imageDataUrl = (image: CanvasSnapshot["images"][number]) => `data:${image.mediaType};base64,${image.dataBase64}`;

/** What the user reviews before publishing: a structured canvas as a portable file, other snapshots as an isolated page. */
export function canvasPublicationPreview(snapshot: CanvasSnapshot, nonce = portableNonce()): string {
  if (snapshot.structured !== undefined) {
    const images = Object.fromEntries(snapshot.images.map((image, index) => [publicCanvasImageId(index), imageDataUrl(image)]));
    return portableCanvasHtml(parseCanvasDefinition(snapshot.structured), images, nonce);
  }
  const doc = parseMarkup(snapshot.html);
  inlinePublicImages(doc, new Map(snapshot.images.map((image) => [image.id, imageDataUrl(image)])));
  return renderDesignPage({ html: doc.body.innerHTML, css: snapshot.css }, new Map(), renderByteLimit(canvasLimits({})));
}
