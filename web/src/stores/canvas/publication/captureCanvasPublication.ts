// Turns a saved structured Canvas into the content a publication carries:
// the declassified definition and its images, compressed one at a time to
// share one budget. The creation is read again before and after, so what is
// published is what the user saved.
import { canvasImageIds, parseCanvasDefinition } from "../../../model/canvas/definition";
import { declassifyCanvas, publicCanvasImageId } from "../../../model/canvas/declassify";
import { portableCanvasHtml, portableNonce } from "../../../model/canvas/portable/portableCanvasFile";
import type { CompressedImage } from "./compressCanvasImage";

export const IMAGE_BUDGET = 524_288;
const MAX_IMAGES = 48;
const INTERACTIVE_NOTICE = "<main>Interactive Canvas · JavaScript required. Saved recordings stay in Velmar; installed browser voices are optional.</main>";
const PLACEHOLDER = { mediaType: "image/png", dataBase64: "AAAA" } as const;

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
  design: { id: string; title: string; structured?: unknown };
}

/** The parts of the design store the capture needs. */
export interface CaptureStore {
  retain(handle: CapturedCreation): () => void;
  open(ownerPath: string, id: string): Promise<CapturedCreation>;
  /** An image at display size, as a data URL. */
  displayImage(ownerPath: string, imageId: string, full: boolean): Promise<string>;
  /** The publication's own check of a snapshot; throws with its refusal. */
  checkSnapshot(snapshot: CanvasSnapshot): CanvasSnapshot;
}

export type Compressor = (dataUrl: string, byteLimit: number) => Promise<CompressedImage>;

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
    if (opened.design.structured === undefined || !interactive) throw new Error("Only interactive sharing of a structured Canvas can be prepared here.");
    const definition = parseCanvasDefinition(opened.design.structured);
    if (definition.recording !== undefined) throw new Error("Sharing recorded narration is not available yet. Choose a Canvas without narration.");
    const imageIds = canvasImageIds(definition);
    if (imageIds.length > MAX_IMAGES) throw new Error(`Share a Canvas with at most ${MAX_IMAGES} images. This collection was not shortened.`);

    const structured = declassifyCanvas(definition).definition;
    const shaped = (images: CanvasSnapshot["images"]): CanvasSnapshot => ({ html: INTERACTIVE_NOTICE, css: "", images, structured });
    store.checkSnapshot(shaped(imageIds.map((_, index) => ({ id: `image-${index + 1}`, ...PLACEHOLDER }))));

    const budget = Math.floor(IMAGE_BUDGET / Math.max(1, imageIds.length));
    const images: CanvasSnapshot["images"] = [];
    for (const [index, imageId] of imageIds.entries()) {
      const shown = await store.displayImage(opened.ownerPath, imageId, false);
      check();
      const compressed = await compress(shown, budget);
      check();
      images.push({ id: `image-${index + 1}`, ...compressed });
    }
    const canvas = store.checkSnapshot(shaped(images));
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

/** What the user reviews before publishing: the structured canvas as a portable file. */
export function canvasPublicationPreview(snapshot: CanvasSnapshot, nonce = portableNonce()): string {
  if (snapshot.structured === undefined) throw new Error("Only interactive sharing of a structured Canvas can be previewed here.");
  const images = Object.fromEntries(snapshot.images.map((image, index) => [publicCanvasImageId(index), `data:${image.mediaType};base64,${image.dataBase64}`]));
  return portableCanvasHtml(parseCanvasDefinition(snapshot.structured), images, nonce);
}
