// Reads the outline of a raw Markdown text and decides whether the visual editor
// could write it back unchanged.
import { MARKER_COMMENT, markerKind, UNPAGED_NAME, UNPAGED_PREFIX_ID, type MarkerKind, type MarkerType } from "./pageMarkers";
import { textChange } from "../documents/textChange";

export interface MarkdownHeading {
  level: number;
  text: string;
  pos: number;
}

export interface MarkdownMarker {
  id: string;
  name: string;
  kind: MarkerKind;
  pos: number;
  end: number;
  rangeEnd: number;
  markerType?: MarkerType;
}

export const RAW_EDITING_REASONS = ["html-comment", "html", "image", "task-list", "footnote", "reference-link", "fence"] as const;
export type RawEditingReason = (typeof RAW_EDITING_REASONS)[number];

export interface MarkdownOutline {
  headings: MarkdownHeading[];
  markers: MarkdownMarker[];
}

export interface MarkdownAnalysis extends MarkdownOutline {
  rawEditingReasons: RawEditingReason[];
}

/** A marker found in raw text, with the offsets the page operations rewrite. */
export interface RawMarker extends MarkdownMarker {
  markerType: MarkerType;
  rawId: string;
  rawName: string;
  /** Offsets of the raw name inside the text. */
  nameStart: number;
  nameEnd: number;
  /** Offset of the marker type word (after `@`). */
  typeStart: number;
}

interface Line {
  start: number;
  /** End of the line's content, without LF or a trailing CR. */
  end: number;
  /** Offset after the line's LF (or the end of the text). */
  next: number;
}

type Range = [number, number];

function splitLines(text: string): Line[] {
  const lines: Line[] = [];
  let start = 0;
  while (start <= text.length) {
    const lf = text.indexOf("\n", start);
    const stop = lf < 0 ? text.length : lf;
    const end = stop > start && text[stop - 1] === "\r" ? stop - 1 : stop;
    lines.push({ start, end, next: lf < 0 ? text.length : lf + 1 });
    if (lf < 0) break;
    start = lf + 1;
  }
  return lines;
}

const FENCE_OPEN = /^[ \t]{0,3}(`{3,}|~{3,})/;

function findFences(text: string, lines: Line[]): { ranges: Range[]; marksFence: boolean; inFence: boolean[] } {
  const ranges: Range[] = [];
  const inFence = lines.map(() => false);
  let marksFence = false;
  let open: { char: string; length: number; start: number } | null = null;
  lines.forEach((line, index) => {
    const content = text.slice(line.start, line.end);
    if (open) {
      inFence[index] = true;
      const close = /^[ \t]{0,3}(`+|~+)[ \t]*$/.exec(content);
      if (close && close[1][0] === open.char && close[1].length >= open.length) {
        ranges.push([open.start, line.end]);
        open = null;
      }
      return;
    }
    const opening = FENCE_OPEN.exec(content);
    if (!opening) return;
    inFence[index] = true;
    const run = opening[1];
    if (run !== "```") marksFence = true;
    open = { char: run[0], length: run.length, start: line.start };
  });
  if (open) {
    marksFence = true;
    ranges.push([(open as { start: number }).start, text.length]);
  }
  return { ranges, marksFence, inFence };
}

function insideAny(ranges: Range[], from: number, to: number): boolean {
  return ranges.some(([start, end]) => from < end && to > start);
}

function findCodeSpans(text: string, fences: Range[]): Range[] {
  const runs: Range[] = [];
  const backticks = /`+/g;
  for (let match = backticks.exec(text); match; match = backticks.exec(text)) {
    const range: Range = [match.index, match.index + match[0].length];
    if (!insideAny(fences, range[0], range[1])) runs.push(range);
  }
  // Runs of each length in text order, with a cursor each, so no run is looked at twice per length.
  const byLength = new Map<number, number[]>();
  runs.forEach((run, index) => {
    const list = byLength.get(run[1] - run[0]);
    if (list) list.push(index);
    else byLength.set(run[1] - run[0], [index]);
  });
  const cursors = new Map<number, number>();
  const spans: Range[] = [];
  for (let i = 0; i < runs.length; i++) {
    const length = runs[i][1] - runs[i][0];
    const same = byLength.get(length)!;
    let at = cursors.get(length) ?? 0;
    while (at < same.length && same[at] <= i) at++;
    cursors.set(length, at);
    if (at === same.length) continue;
    spans.push([runs[i][0], runs[same[at]][1]]);
    i = same[at];
  }
  return spans;
}

function findHeadings(text: string, lines: Line[], inFence: boolean[]): MarkdownHeading[] {
  const headings: MarkdownHeading[] = [];
  lines.forEach((line, index) => {
    if (inFence[index]) return;
    const match = /^([ \t]{0,3})(#{1,6})[ \t](.*)$/.exec(text.slice(line.start, line.end));
    if (!match) return;
    const heading = ` ${match[3]}`.replace(/[ \t]+#+[ \t]*$/, "").trim();
    if (heading) headings.push({ level: match[2].length, text: heading, pos: line.start + match[1].length });
  });
  return headings;
}

function findMarkers(text: string, protectedRanges: Range[]): RawMarker[] {
  const markers: RawMarker[] = [];
  MARKER_COMMENT.lastIndex = 0;
  for (let match = MARKER_COMMENT.exec(text); match; match = MARKER_COMMENT.exec(text)) {
    const pos = match.index;
    const end = pos + match[0].length;
    const [, lead, type, rawId, rawName] = match;
    const id = rawId.trim();
    const name = rawName.trim();
    if (!id || !name || insideAny(protectedRanges, pos, end)) continue;
    const typeStart = pos + 4 + lead.length + 1;
    const nameStart = typeStart + type.length + 1 + rawId.length + 1;
    markers.push({
      id,
      name,
      kind: markerKind(type as MarkerType),
      markerType: type as MarkerType,
      pos,
      end,
      rangeEnd: text.length,
      rawId,
      rawName,
      typeStart,
      nameStart,
      nameEnd: nameStart + rawName.length,
    });
  }
  markers.forEach((marker, index) => {
    if (index + 1 < markers.length) marker.rangeEnd = markers[index + 1].pos;
  });
  return markers;
}

// The text with every character of the ranges but line ends made a space.
// Built from slices: a megabyte document is millions of characters, too many
// to handle one by one before the editor opens.
function blank(text: string, ranges: Range[]): string {
  const sorted = [...ranges].sort((a, b) => a[0] - b[0]);
  const parts: string[] = [];
  let done = 0;
  for (const [start, end] of sorted) {
    const from = Math.max(start, done);
    if (end <= from) continue;
    parts.push(text.slice(done, from), text.slice(from, end).replace(/[^\r\n]/g, " "));
    done = end;
  }
  parts.push(text.slice(done));
  return parts.join("");
}

const REASON_PATTERNS: [RawEditingReason, RegExp[]][] = [
  ["html-comment", [/<!--/]],
  ["html", [/<\/?[A-Za-z][A-Za-z0-9-]*(?:[ \t][^<>]*)?\/?>/, /<[!?][A-Za-z]/]],
  ["image", [/!\[[^\]]*\]\([^)]*\)/, /!\[[^\]]*\]\[[^\]]*\]/]],
  ["task-list", [/^[ \t]*[-*+][ \t]+\[[ xX]\][ \t]/m]],
  ["footnote", [/\[\^[^\]\r\n]+\]/]],
  ["reference-link", [/^[ \t]{0,3}\[(?!\^)[^\]\r\n]+\]:[ ]*\S/m, /(?:^|[^!])\[[^\]\r\n]*\]\[[^\]\r\n]*\]/m]],
];

interface Scan {
  headings: MarkdownHeading[];
  markers: RawMarker[];
  reasons: RawEditingReason[];
}

function scan(text: string): Scan {
  const lines = splitLines(text);
  const fences = findFences(text, lines);
  const protectedRanges = [...fences.ranges, ...findCodeSpans(text, fences.ranges)];
  const markers = findMarkers(text, protectedRanges);
  const blanked = blank(text, [...protectedRanges, ...markers.map((marker): Range => [marker.pos, marker.end])]);
  const reasons = REASON_PATTERNS.filter(([, patterns]) => patterns.some((pattern) => pattern.test(blanked))).map(([reason]) => reason);
  if (fences.marksFence) reasons.push("fence");
  return { headings: findHeadings(text, lines, fences.inFence), markers, reasons };
}

/** Fenced blocks and code spans: page-marker comments there are plain text. */
export function findProtectedRanges(text: string): [number, number][] {
  const fences = findFences(text, splitLines(text)).ranges;
  return [...fences, ...findCodeSpans(text, fences)];
}

/** The markers of a raw text that the page operations act on. */
export function findRawMarkers(text: string): RawMarker[] {
  return scan(text).markers;
}

function publicMarker(marker: RawMarker): MarkdownMarker {
  const { id, name, kind, pos, end, rangeEnd, markerType } = marker;
  return { id, name, kind, pos, end, rangeEnd, markerType };
}

function outlineMarkers(text: string, markers: RawMarker[]): MarkdownMarker[] {
  const listed = markers.map(publicMarker);
  if (markers.length && text.slice(0, markers[0].pos).trim()) {
    listed.unshift({ id: UNPAGED_PREFIX_ID, name: UNPAGED_NAME, kind: "unpaged", markerType: "unpaged", pos: 0, end: 0, rangeEnd: markers[0].pos });
  }
  return listed;
}

export function analyzeMarkdownForEditor(text: string): MarkdownAnalysis {
  const { headings, markers, reasons } = scan(text);
  return { headings, markers: outlineMarkers(text, markers), rawEditingReasons: reasons };
}

export function extractMarkdownOutline(text: string): MarkdownOutline {
  const { headings, markers } = analyzeMarkdownForEditor(text);
  return { headings, markers };
}

// Text that every reason needs somewhere: the scan only ever blanks characters,
// so a text holding none of these is visual without scanning it, which for a
// long document takes a long moment before its first screen can be shown.
const REASON_HINTS = /<|!\[|\[\^|\]:|\]\[|\[[ xX]\]|```|~~~/;

export function requiresRawEditing(text: string): boolean {
  return REASON_HINTS.test(text) && analyzeMarkdownForEditor(text).rawEditingReasons.length > 0;
}

// The longest hint less one: how far a hint can reach across a stretch's edge.
const HINT_REACH = 2;

/**
 * `requiresRawEditing` for a text that changes a little at a time, as typing
 * changes it: after a text that held no hint, only the changed stretch and
 * what a hint could reach across its edges is looked at, not a long
 * document's every character.
 */
export function rawEditingCheck(): (text: string) => boolean {
  // The last text found to hold no hint.
  let clear: string | null = null;
  return (text) => {
    if (clear !== null) {
      const { from, insert } = textChange(clear, text);
      if (!REASON_HINTS.test(text.slice(Math.max(0, from - HINT_REACH), from + insert.length + HINT_REACH))) {
        clear = text;
        return false;
      }
    }
    const hinted = REASON_HINTS.test(text);
    clear = hinted ? null : text;
    return hinted && analyzeMarkdownForEditor(text).rawEditingReasons.length > 0;
  };
}
