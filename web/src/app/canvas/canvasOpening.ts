// A side-panel resource that names a creation, or in the Canvas mode one of
// its images, opens in the Canvas: its owner document is found by the
// companion folder that holds it, made current, and the workspace is told
// what to show. A newer navigation in the meantime wins quietly.
import { canvasImageResource, designResource } from "../../model/canvas/designResources";
import type { Resource } from "../../model/documents";
import { isCanvasDocument } from "../../model/libraryTree";
import { createStateCell, type StateCell } from "../../stores/activation/stateCell";
import type { ArtworkPreview } from "../../stores/canvas";
import type { SelectionRequest } from "../../views/canvas";

export const CREATION_OPEN_FAILED = "Couldn't open that creation. Check that its owning document and companion folder are available.";
export const OWNER_UNAVAILABLE = "The document that owns this creation is unavailable.";
export const CREATION_MISMATCH = "This resource does not match its creation.";
export const CREATION_SUPERSEDED = "Another navigation replaced this creation request.";
export const ARTWORK_TITLE = "Canvas artwork";

export interface CanvasOpeningDeps {
  /** The documents of the tree, in its order. */
  documents(): readonly string[];
  /** The creation's file as the store opens it. */
  openDesign(ownerPath: string, id: string): Promise<{ path: string }>;
  /** The document current now: a change while the creation is checked is a newer navigation. */
  currentDocument(): string | null;
  /** Makes the document current; whether it is current once the request settled. */
  activate(path: string): Promise<boolean>;
  inCanvasMode(): boolean;
  showCanvas(): void;
  showError(message: string): void;
  /** Where a failure's own reason goes; the user reads the one text above. */
  log(message: string): void;
}

class Superseded extends Error {
  constructor() {
    super(CREATION_SUPERSEDED);
  }
}

const withoutExtension = (path: string) => path.replace(/\.(md|markdown)$/i, "");

/** The page of an image shown as artwork: centred and fitted to the preview. */
export function artworkHtml(imageId: string): string {
  return (
    "<style>html,body{height:100%;margin:0}body{display:flex;align-items:center;justify-content:center}" +
    ".canvas-artwork{max-width:100%;max-height:100%;object-fit:contain}</style>" +
    `<img class="canvas-artwork" src="velmar-image:${imageId}" alt="${ARTWORK_TITLE}">`
  );
}

export class CanvasOpening {
  /** The creation the workspace is to select; its counter names each request. */
  readonly request: StateCell<SelectionRequest | null> = createStateCell<SelectionRequest | null>(null);
  readonly artwork: StateCell<ArtworkPreview | null> = createStateCell<ArtworkPreview | null>(null);
  #counter = 0;
  #latest = 0;
  /** The document an opening last asked to make current: its arrival is no one else's navigation. */
  #requested: string | null = null;

  constructor(private readonly deps: CanvasOpeningDeps) {}

  /**
   * Whether the resource is the Canvas's to open: a creation always, an
   * image only in the Canvas mode. The opening itself goes on in the
   * background and reports its own failure.
   */
  open(resource: Resource, givenPath: string | null): boolean {
    const design = designResource(resource);
    const image = design ? null : this.deps.inCanvasMode() ? canvasImageResource(resource) : null;
    const found = design ?? image;
    if (!found) return false;
    const mine = ++this.#latest;
    const current = this.deps.currentDocument();
    void this.#open(resource, givenPath, found.folder, design ? { creationId: found.id } : { imageId: found.id }, mine, current).catch((error: unknown) => {
      if (error instanceof Superseded || mine !== this.#latest) return;
      this.deps.log(error instanceof Error ? error.message : String(error));
      this.deps.showError(CREATION_OPEN_FAILED);
    });
    return true;
  }

  /** Selects a creation of the owner the Canvas shows, such as one an agent just saved; an opening under way still wins. */
  show(ownerPath: string, creationId: string): void {
    this.artwork.update(() => null);
    this.request.update(() => ({ ownerPath, creationId, counter: ++this.#counter }));
  }

  dismissArtwork(): void {
    this.artwork.update(() => null);
  }

  async #open(resource: Resource, givenPath: string | null, companion: string, target: { creationId: string } | { imageId: string }, mine: number, current: string | null) {
    const deps = this.deps;
    const owns = (path: string) => isCanvasDocument(path) && withoutExtension(path) === companion;
    const ownerPath = givenPath !== null && owns(givenPath) ? givenPath : deps.documents().find(owns);
    if (ownerPath === undefined) throw new Error(OWNER_UNAVAILABLE);
    if ("creationId" in target) {
      const opened = await deps.openDesign(ownerPath, target.creationId).catch(() => null);
      if (opened?.path !== resource.url) throw new Error(CREATION_MISMATCH);
    }
    const now = deps.currentDocument();
    if (mine !== this.#latest || (now !== current && now !== this.#requested)) throw new Superseded();
    this.#requested = ownerPath;
    if (!(await deps.activate(ownerPath)) || mine !== this.#latest) throw new Superseded();
    if ("creationId" in target) {
      this.artwork.update(() => null);
      this.request.update(() => ({ ownerPath, creationId: target.creationId, counter: ++this.#counter }));
    } else {
      const title = resource.title.trim() || ARTWORK_TITLE;
      this.artwork.update(() => ({ ownerPath, title, path: resource.url, imageId: target.imageId, html: artworkHtml(target.imageId) }));
    }
    deps.showCanvas();
  }
}
