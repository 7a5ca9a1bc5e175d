// What the Canvas workspace keeps in memory while the app runs: the drafts
// of each owner's creations (a new one included), the creation last shown
// for each owner, the last selection request handled for it, the chosen
// video size, and the canvas context handed to AI chat.
import { MAX_DESIGN_CSS as MAX_CSS, MAX_DESIGN_HTML as MAX_HTML, MAX_DESIGN_TITLE as MAX_TITLE, MAX_SOURCE_PATHS, type VideoSize } from "../../model/canvas";
import { createStateCell, type StateCell } from "../activation";
import type { CanvasContext } from "./canvasContext";

export interface CanvasDraft {
  title: string;
  html: string;
  css: string;
  /** The owner first, then the documents the creation draws on. */
  sourcePaths: string[];
  /** The saved creation's version the draft was made from. */
  version?: string;
}

const fileTitle = (ownerPath: string) => ownerPath.slice(ownerPath.lastIndexOf("/") + 1).replace(/\.(md|markdown)$/i, "");

/** A new creation: titled after its owner, with the owner as its only source. */
export function newDraft(ownerPath: string): CanvasDraft {
  return { title: (fileTitle(ownerPath) || "Untitled").slice(0, MAX_TITLE), html: "", css: "", sourcePaths: [ownerPath] };
}

export const isBlank = (draft: Pick<CanvasDraft, "html" | "css">) => draft.html.trim() === "" && draft.css.trim() === "";

/** The owner first, each path once, at most twenty. */
export function sourceList(ownerPath: string, paths: readonly string[]): string[] {
  return [...new Set([ownerPath, ...paths])].slice(0, MAX_SOURCE_PATHS);
}

/** Whether a draft says the same as its saved creation (or, for a new one, as a fresh start). */
export function sameAsSaved(draft: CanvasDraft, saved: CanvasDraft): boolean {
  return (
    draft.title === saved.title &&
    draft.html === saved.html &&
    draft.css === saved.css &&
    draft.sourcePaths.length === saved.sourcePaths.length &&
    draft.sourcePaths.every((path, index) => path === saved.sourcePaths[index])
  );
}

export const draftKey = (ownerPath: string, creationId: string | null) => `${ownerPath}\0${creationId ?? "new"}`;

export class CanvasDrafts {
  readonly #drafts = new Map<string, CanvasDraft>();
  /** Per owner: the creation last shown, null for "New creation". */
  readonly #selected = new Map<string, string | null>();
  readonly #handledRequests = new Map<string, number>();
  readonly #contexts = new Map<string, CanvasContext>();
  #videoSize: VideoSize = "preview";
  /** Bumped on every change, for views that follow the drafts. */
  readonly version: StateCell<number> = createStateCell(0);

  get(ownerPath: string, creationId: string | null): CanvasDraft | undefined {
    return this.#drafts.get(draftKey(ownerPath, creationId));
  }

  /** Keeps the draft unless it says the same as `saved` (a new creation's fresh start when none is given). */
  set(ownerPath: string, creationId: string | null, draft: CanvasDraft, saved: CanvasDraft = newDraft(ownerPath)): void {
    const clipped: CanvasDraft = {
      ...draft,
      title: draft.title.slice(0, MAX_TITLE),
      html: draft.html.slice(0, MAX_HTML),
      css: draft.css.slice(0, MAX_CSS),
      sourcePaths: sourceList(ownerPath, draft.sourcePaths),
    };
    const key = draftKey(ownerPath, creationId);
    if (sameAsSaved(clipped, saved)) this.#drafts.delete(key);
    else this.#drafts.set(key, clipped);
    this.#bump();
  }

  drop(ownerPath: string, creationId: string | null): void {
    if (this.#drafts.delete(draftKey(ownerPath, creationId))) this.#bump();
  }

  /** The creation last shown for the owner: undefined when none was, null for "New creation". */
  selected(ownerPath: string): string | null | undefined {
    return this.#selected.get(ownerPath);
  }

  select(ownerPath: string, creationId: string | null): void {
    this.#selected.set(ownerPath, creationId);
  }

  /** Marks a selection request handled; false when it already was. */
  takeRequest(ownerPath: string, counter: number): boolean {
    if (this.#handledRequests.get(ownerPath) === counter) return false;
    this.#handledRequests.set(ownerPath, counter);
    return true;
  }

  get videoSize(): VideoSize {
    return this.#videoSize;
  }

  set videoSize(size: VideoSize) {
    this.#videoSize = size;
    this.#bump();
  }

  /** What the workspace last showed of the owner, for AI chat. */
  context(ownerPath: string): CanvasContext | null {
    return this.#contexts.get(ownerPath) ?? null;
  }

  setContext(ownerPath: string, context: CanvasContext | null): void {
    if (context) this.#contexts.set(ownerPath, context);
    else this.#contexts.delete(ownerPath);
  }

  #bump(): void {
    this.version.update((n) => n + 1);
  }
}
