// The canvas context: what the user is looking at in the Canvas when pressing
// Send in AI chat, so the assistant revises the right creation.
import { isBlank, type CanvasDraft } from "./canvasDrafts";

export const MAX_CONTEXT_DRAFT_BYTES = 24_576;

export type CanvasContext =
  | { kind: "image"; ownerPath: string; title: string; path: string; imageId: string }
  | {
      kind: "design" | "draft";
      ownerPath: string;
      title: string;
      path?: string;
      designId?: string;
      expectedVersion?: string;
      imageIds: string[];
      hasUnsavedChanges: boolean;
      /** Present only while unsaved and its JSON text fits the context limit. */
      draft?: { html: string; css: string; sourcePaths: string[] };
    };

export interface ArtworkPreview {
  ownerPath: string;
  title: string;
  path: string;
  imageId: string;
  html: string;
}

export interface ContextInput {
  ownerPath: string;
  artwork: ArtworkPreview | null;
  /** The selected saved creation, or null for a new one. */
  saved: { path: string; designId: string; version: string } | null;
  /** The structured definition's images, else those the HTML references. */
  imageIds: string[];
  draft: CanvasDraft;
  hasUnsavedChanges: boolean;
}

export function canvasContextOf({ ownerPath, artwork, saved, imageIds, draft, hasUnsavedChanges }: ContextInput): CanvasContext | null {
  if (artwork && artwork.ownerPath === ownerPath) {
    return { kind: "image", ownerPath, title: artwork.title, path: artwork.path, imageId: artwork.imageId };
  }
  if (!saved && isBlank(draft)) return null;
  const body = { html: draft.html, css: draft.css, sourcePaths: draft.sourcePaths };
  const fits = hasUnsavedChanges && new TextEncoder().encode(JSON.stringify(body)).length <= MAX_CONTEXT_DRAFT_BYTES;
  return {
    kind: saved ? "design" : "draft",
    ownerPath,
    title: draft.title,
    ...(saved ? { path: saved.path, designId: saved.designId, expectedVersion: saved.version } : {}),
    imageIds,
    hasUnsavedChanges,
    ...(fits ? { draft: body } : {}),
  };
}
