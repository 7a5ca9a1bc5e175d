// A moved folder and the Markdown documents that mention it: Resources in
// the front matter follow the move, while references typed in the body are
// never rewritten, only counted so the user can be told they were left.
import { decode, encode } from "../../documents";
import { splitFrontMatter } from "../../documents/split";
import { normalizeRemaps, remapOne, type PathRemap } from "./remap";

const PATH_CHAR = /[\p{L}\p{N}_.~\-/\\]/u;

/** Whether `source` occurs in `text` at `at` as a whole path, not inside a longer one. */
export function isBodyReference(text: string, at: number, source: string): boolean {
  if (!text.startsWith(source, at)) return false;
  const before = at > 0 ? text[at - 1]! : null;
  if (before !== null && PATH_CHAR.test(before)) return false;
  if (source.endsWith("/")) return true;
  const after = text[at + source.length];
  return after === undefined || after === "/" || !PATH_CHAR.test(after);
}

/** References to any remap source in the body, left to right; each hit skips past its source. */
export function countBodyReferences(body: string, sources: readonly string[]): number {
  const ordered = [...sources].filter((s) => s !== "").sort((a, b) => b.length - a.length);
  let count = 0;
  for (let at = 0; at < body.length; ) {
    const hit = ordered.find((source) => isBodyReference(body, at, source));
    if (hit) {
      count += 1;
      at += hit.length;
    } else {
      at += 1;
    }
  }
  return count;
}

export interface DocumentRemap {
  text: string;
  changed: boolean;
  bodyReferenceCount: number;
  bodyHasOldPathReferences: boolean;
}

export const BODY_WOULD_CHANGE = "Project-layout Resource remap would have changed the Markdown body.";

export function remapDocumentResources(text: string, remaps: readonly PathRemap[]): DocumentRemap {
  const normalized = normalizeRemaps(remaps);
  // Most notes of a library are decided here, unread by the decoder: without
  // front matter there are no Resources, and a body naming no source has
  // nothing to count.
  if (splitFrontMatter(text).kind === "absent" && !normalized.some((r) => r.fromPath !== "" && text.includes(r.fromPath))) {
    return { text, changed: false, bodyReferenceCount: 0, bodyHasOldPathReferences: false };
  }
  const decoded = decode(text);
  const bodyReferenceCount = countBodyReferences(decoded.body, normalized.map((r) => r.fromPath));
  const unchanged = { text, changed: false, bodyReferenceCount, bodyHasOldPathReferences: bodyReferenceCount > 0 };
  if (normalized.length === 0 || decoded.context.source.kind === "malformed") return unchanged;
  let moved = false;
  const resources = decoded.metadata.resources.map((resource) => {
    if (resource.type === "website" || resource.type === "contact") return resource;
    const url = remapOne(resource.url, normalized);
    if (url === resource.url) return resource;
    moved = true;
    return { ...resource, url };
  });
  if (!moved) return unchanged;
  const next = encode({ body: decoded.body, metadata: { ...decoded.metadata, resources }, context: decoded.context });
  if (decode(next).body !== decoded.body) throw new Error(BODY_WOULD_CHANGE);
  return { ...unchanged, text: next, changed: true };
}
