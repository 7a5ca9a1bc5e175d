// A post document's pages: page-marker comments split the body into the
// shared text and named pages, each of which may give one network its own
// caption. Markers inside code are text, not markers.
import { MARKER_COMMENT } from "../markdown/pageMarkers";
import { findSocialPlatform, type SocialPlatformId } from "../documents/socialPlatforms";
import { closesFence, fenceOf } from "./plainText";

export interface PostPage {
  name: string;
  text: string;
}

export interface PostPages {
  shared: string;
  pages: PostPage[];
}

interface Marker {
  at: number;
  end: number;
  type: string;
  name: string;
}

// Offsets of the code spans on one line, where a marker is only text.
function codeSpans(line: string): [number, number][] {
  const spans: [number, number][] = [];
  for (const match of line.matchAll(/(`+)[\s\S]*?[^`]\1(?!`)/g)) spans.push([match.index!, match.index! + match[0].length]);
  return spans;
}

function markersOf(body: string): Marker[] {
  const markers: Marker[] = [];
  let fence: { char: string; length: number } | null = null;
  let offset = 0;
  for (const line of body.split("\n")) {
    const start = offset;
    offset += line.length + 1;
    if (fence) {
      if (closesFence(line, fence)) fence = null;
      continue;
    }
    const opened = fenceOf(line);
    if (opened) {
      fence = opened;
      continue;
    }
    const spans = codeSpans(line);
    for (const match of line.matchAll(new RegExp(MARKER_COMMENT.source, "g"))) {
      const at = match.index!;
      if (spans.some(([from, to]) => at >= from && at < to)) continue;
      const id = match[3]!.trim();
      const name = match[4]!.trim();
      if (id === "" || name === "") continue;
      markers.push({ at: start + at, end: start + at + match[0].length, type: match[2]!, name });
    }
  }
  return markers;
}

export function splitPages(body: string): PostPages {
  const markers = markersOf(body);
  const shared: string[] = [];
  const pages: PostPage[] = [];
  shared.push(body.slice(0, markers[0]?.at ?? body.length));
  markers.forEach((marker, index) => {
    const text = body.slice(marker.end, markers[index + 1]?.at ?? body.length);
    if (marker.type === "unpaged") shared.push(text);
    else pages.push({ name: marker.name, text });
  });
  return { shared: shared.filter((part) => part.trim() !== "").map((part) => part.trim()).join("\n\n"), pages };
}

/** The network a page's name names (by id, label or other name), if any. */
export function pagePlatform(name: string): SocialPlatformId | undefined {
  return findSocialPlatform(name)?.id;
}
