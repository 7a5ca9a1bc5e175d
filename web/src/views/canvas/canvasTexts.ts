// The Canvas workspace's own texts.
export const READING = "Reading saved creations…";
export const PREPARING_IMAGES = "Preparing Canvas images…";
export const PREPARE_RETRY = "Canvas images could not be prepared. Reload to retry.";
export const IMAGES_NOT_PREPARED = "Canvas images could not be prepared.";
export const ARTWORK_FAILED = "Artwork could not be loaded.";
export const WORKSPACE_CHANGED = "The Canvas workspace changed. Reopen the original creation before saving.";
export const SAVE_FAILED = "The creation could not be saved. Your edits remain here.";
export const SAVED = "Creation saved.";
export const RELOADED = "Saved creation reloaded. Draft discarded.";
export const HTML_SAVED = "HTML resource saved.";
export const INTERACTIVE_SAVED = "Interactive HTML saved in Resources. Saved recordings remain in Velmar.";
export const SNAPSHOT_SAVED = "Read-only HTML snapshot saved in Resources.";
export const FAVORITE_FAILED = "Favorite could not be saved.";
export const FAVORITES_NEED_SAVE = "Save or reload the creation before choosing favorites.";
export const VIDEO_CHANGED = "This creation changed. Reload it before exporting the video.";
export const ISOLATION_NOTE = "Isolated preview · authored scripts and network access disabled";
export const NEW_CREATION = "New creation";
export const videoExported = (path: string) => `Video exported: ${path}`;

export type Presentation = "workspace" | "dialog";

export function statusLine(presentation: Presentation, state: { artworkTitle: string | null; unsaved: boolean; newNonEmpty: boolean; saved: boolean }): string {
  const workspace = presentation === "workspace";
  if (state.artworkTitle !== null) return state.artworkTitle;
  if (state.unsaved) return workspace ? "Unsaved changes · save before sharing or revising" : "Unsaved draft · save before exporting or revising";
  if (state.newNonEmpty) return "Draft kept while Velmar is open";
  if (state.saved) return workspace ? "Saved in this document’s Resources" : "Saved beside this document";
  return workspace ? "Create from AI chat" : "Save creates a resource beside this document";
}
