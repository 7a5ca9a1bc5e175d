// The page an isolated Canvas preview shows: the creation's HTML and CSS
// under a policy that allows no scripts and no network access.
import type { CanvasDraft } from "../../stores/canvas";

const POLICY = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:";

/** Keeps the CSS inside its style element. */
const styleText = (css: string) => css.replace(/<\/style/gi, "<\\/style");

export function previewDocument(draft: Pick<CanvasDraft, "html" | "css">): string {
  return `<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${POLICY}"><style>${styleText(draft.css)}</style></head><body>${draft.html}</body></html>`;
}
