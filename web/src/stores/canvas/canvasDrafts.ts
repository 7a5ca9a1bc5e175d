// Unsaved Canvas creations, one new draft per owner document, kept in memory
// while the app runs, and the canvas context handed to AI chat: what the
// user is looking at in the Canvas when pressing Send.
import { htmlImageIds, MAX_DESIGN_CSS as MAX_CSS, MAX_DESIGN_HTML as MAX_HTML, MAX_DESIGN_TITLE as MAX_TITLE } from "../../model/canvas";
import { createStateCell, type StateCell } from "../activation";

export interface CanvasDraft {
  title: string;
  html: string;
  css: string;
  /** The owner first, then the documents the creation draws on. */
  sourcePaths: string[];
}

export interface CanvasContext {
  kind: "draft";
  ownerPath: string;
  title: string;
  imageIds: string[];
  hasUnsavedChanges: boolean;
  /** Present only while its JSON text fits the context limit. */
  draft?: { html: string; css: string; sourcePaths: string[] };
}

export const MAX_CONTEXT_DRAFT_BYTES = 24_576;

const fileTitle = (ownerPath: string) => ownerPath.slice(ownerPath.lastIndexOf("/") + 1).replace(/\.(md|markdown)$/i, "");

/** A new creation: titled after its owner, with the owner as its only source. */
export function newDraft(ownerPath: string): CanvasDraft {
  return { title: (fileTitle(ownerPath) || "Untitled").slice(0, MAX_TITLE), html: "", css: "", sourcePaths: [ownerPath] };
}

export const isBlank = (draft: CanvasDraft) => draft.html.trim() === "" && draft.css.trim() === "";

/** The image ids the HTML shows, each once, in order. */
export const referencedImageIds = htmlImageIds;

/** Nothing for a blank draft; the draft itself only while small enough to hand over whole. */
export function canvasContextOf(ownerPath: string, draft: CanvasDraft): CanvasContext | null {
  if (isBlank(draft)) return null;
  const body = { html: draft.html, css: draft.css, sourcePaths: draft.sourcePaths };
  const fits = new TextEncoder().encode(JSON.stringify(body)).length <= MAX_CONTEXT_DRAFT_BYTES;
  return { kind: "draft", ownerPath, title: draft.title, imageIds: referencedImageIds(draft.html), hasUnsavedChanges: true, ...(fits ? { draft: body } : {}) };
}

export class CanvasDrafts {
  readonly #drafts = new Map<string, CanvasDraft>();
  /** Bumped on every change, for views that follow the drafts. */
  readonly version: StateCell<number> = createStateCell(0);

  get(ownerPath: string): CanvasDraft {
    return this.#drafts.get(ownerPath) ?? newDraft(ownerPath);
  }

  /** A draft back at its blank start is dropped. */
  set(ownerPath: string, draft: CanvasDraft): void {
    const clipped = { ...draft, title: draft.title.slice(0, MAX_TITLE), html: draft.html.slice(0, MAX_HTML), css: draft.css.slice(0, MAX_CSS) };
    if (isBlank(clipped) && clipped.title === newDraft(ownerPath).title) this.#drafts.delete(ownerPath);
    else this.#drafts.set(ownerPath, clipped);
    this.version.update((n) => n + 1);
  }

  context(ownerPath: string): CanvasContext | null {
    return canvasContextOf(ownerPath, this.get(ownerPath));
  }
}
