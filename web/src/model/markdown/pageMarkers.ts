// Page markers: HTML comments that divide one Markdown document into pages.

export type MarkerKind = "page" | "unpaged";
export type MarkerType = "tab" | "section" | "unpaged";

export const UNPAGED_PREFIX_ID = "__unpaged-prefix__";
export const UNPAGED_NAME = "Unpaged content";

/**
 * One page-marker comment. Groups: 1 spacing after `<!--`, 2 marker type,
 * 3 raw id, 4 raw name, 5 spacing before `-->`. Global, so callers reset lastIndex.
 */
export const MARKER_COMMENT = /<!--(\s*)@(tab|section|unpaged):([^:\r\n]+):([^\r\n]*?)(\s*)-->/g;

export function markerKind(type: MarkerType): MarkerKind {
  return type === "unpaged" ? "unpaged" : "page";
}

/**
 * A page name as it can stand in a marker comment: a line break or a "-->"
 * in it would end the comment early, cutting the name and leaving the rest
 * of the comment in the page as text.
 */
export function markerName(name: string): string {
  return name.replace(/[\r\n]+/g, " ").replace(/-{2,}>/g, "->");
}

export function markerComment(kind: MarkerKind, id: string, name: string): string {
  return `<!-- @${kind === "unpaged" ? "unpaged" : "section"}:${id}:${markerName(name)} -->`;
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/** The HTML form that the visual editor reads as a `tabMarker` node. */
export function markerHtml(kind: MarkerKind, id: string, name: string): string {
  return `<div data-tab-marker="" data-id="${escapeHtml(id)}" data-name="${escapeHtml(name)}" data-kind="${kind}"></div>`;
}
