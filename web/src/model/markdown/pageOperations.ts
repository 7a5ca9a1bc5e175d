// Page operations on raw Markdown text; they act only on recognised markers.
import { findRawMarkers, type RawMarker } from "./analysis";
import { markerComment, markerName, UNPAGED_NAME, UNPAGED_PREFIX_ID } from "./pageMarkers";

function rewriteMarkers(text: string, pick: (marker: RawMarker) => boolean, rewrite: (marker: RawMarker) => { type?: string; name: string }): string {
  let result = "";
  let cursor = 0;
  for (const marker of findRawMarkers(text)) {
    if (!pick(marker)) continue;
    const change = rewrite(marker);
    const type = change.type ?? marker.markerType;
    const leading = /^\s*/.exec(marker.rawName)![0];
    result += text.slice(cursor, marker.typeStart) + type + ":" + marker.rawId + ":" + leading + markerName(change.name);
    cursor = marker.nameEnd;
  }
  return result + text.slice(cursor);
}

/** Turns the page `id` into unpaged content; the comments keep their spacing. */
export function detachMarkdownPage(text: string, id: string): string {
  return rewriteMarkers(text, (marker) => marker.id === id && marker.kind === "page", () => ({ type: "unpaged", name: UNPAGED_NAME }));
}

export function renameMarkdownPage(text: string, id: string, name: string): string {
  return rewriteMarkers(text, (marker) => marker.id === id, () => ({ name }));
}

/**
 * Moves an unpaged bundle to `target`, an offset in `text` before the removal.
 * Gives nothing when there is no such bundle or the target lies inside it.
 */
export function moveRawUnpagedBundle(text: string, unpagedId: string, target: number): string | undefined {
  const markers = findRawMarkers(text);
  let removeFrom: number;
  let removeTo: number;
  let bundle: string;
  if (unpagedId === UNPAGED_PREFIX_ID) {
    if (!markers.length || !text.slice(0, markers[0].pos).trim()) return undefined;
    [removeFrom, removeTo] = [0, markers[0].pos];
    bundle = text.slice(0, removeTo);
  } else {
    const marker = markers.find((candidate) => candidate.kind === "unpaged" && candidate.id === unpagedId);
    if (!marker) return undefined;
    [removeFrom, removeTo] = [marker.pos, marker.rangeEnd];
    bundle = text.slice(marker.end, marker.rangeEnd);
  }
  const at = Math.max(0, Math.min(text.length, target));
  if (at > removeFrom && at < removeTo) return undefined;
  const [before, after] = at <= removeFrom ? [text.slice(0, at), text.slice(at, removeFrom) + text.slice(removeTo)] : [text.slice(0, removeFrom) + text.slice(removeTo, at), text.slice(at)];
  return before + separated(before, bundle, after) + after;
}

/** The bundle with a blank line wherever it would otherwise join a neighbouring line. */
function separated(before: string, bundle: string, after: string): string {
  const lead = before && !before.endsWith("\n") && !bundle.startsWith("\n") ? "\n\n" : "";
  const trail = after && !after.startsWith("\n") && !bundle.endsWith("\n") ? "\n\n" : "";
  return lead + bundle + trail;
}

/**
 * Puts the pages in the order of `ids` (unknown ids ignored, unnamed pages after
 * them), unpaged stretches in front. Gives nothing when the page order stays.
 */
export function reorderMarkdownPages(text: string, ids: readonly string[]): string | undefined {
  const markers = findRawMarkers(text);
  if (markers.length <= 1) return undefined;
  const stretches = markers.map((marker) => ({ marker, text: text.slice(marker.pos, marker.rangeEnd) }));
  const pages = stretches.filter((stretch) => stretch.marker.kind === "page");
  const named = ids.flatMap((id) => pages.filter((stretch) => stretch.marker.id === id));
  const ordered = [...new Set([...named, ...pages])];
  if (ordered.every((stretch, index) => stretch === pages[index])) return undefined;
  const sequence = [...stretches.filter((stretch) => stretch.marker.kind === "unpaged"), ...ordered].map((stretch) => stretch.text);
  // A stretch without a final line break would glue the next marker onto its last line.
  const joined = sequence.map((stretch, index) => (index < sequence.length - 1 && !stretch.endsWith("\n") ? `${stretch}\n\n` : stretch));
  return text.slice(0, markers[0].pos) + joined.join("");
}

/** Adds a page: at the very start when the text has none, else at the end. */
export function insertMarkdownPage(text: string, id: string, name: string): string {
  const comment = markerComment("page", id, name);
  if (!findRawMarkers(text).length) return `${comment}\n\n${text}`;
  return `${text.trimEnd()}\n\n${comment}\n\n`;
}
