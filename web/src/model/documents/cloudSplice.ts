// Adds, changes or removes the `cloud` pair of a YAML header without touching
// any other byte. A blank header that gains the pair is recorded in a comment
// under it, so removing the pair later gives back exactly those bytes.
import { isMap } from "yaml";
import { InvalidCloudMetadataError, UnsupportedCloudEnvelopeError } from "./errors";
import { cloudLink } from "./metadata";
import { canonicalJson } from "./canonical";
import type { CloudLink } from "./types";
import { appendPair, cutPair, firstKeyIndent, locatePair, parseHeader, printPair, type PairSpan } from "./yamlPairs";

const PROVENANCE_TAG = "# velmar-envelope/v1";
const PROVENANCE_LIMIT = 512;
const BLANK_BYTES = /^[\t\n\r ]*$/;

const refuse = (reason: string) => new UnsupportedCloudEnvelopeError(reason);

const toHex = (text: string) => [...new TextEncoder().encode(text)].map((b) => b.toString(16).padStart(2, "0")).join("");
function fromHex(hex: string): string | undefined {
  if (hex.length % 2 !== 0 || !/^[0-9a-f]*$/.test(hex)) return undefined;
  return String.fromCharCode(...(hex.match(/../g) ?? []).map((h) => parseInt(h, 16)));
}

interface Provenance {
  id: string;
  blank: string;
}

const PROVENANCE_LINE = /^[ \t]*# velmar-envelope\/v1 (\S+) ([0-9a-f]*)[ \t]*$/;

/** The provenance comment directly after the pair, if its next line is one. */
function provenanceAfter(header: string, span: PairSpan): { provenance: Provenance; end: number } | undefined {
  const rest = header.slice(span.end);
  const line = /^\r?\n([^\r\n]*)/.exec(rest);
  if (!line) return undefined;
  const match = PROVENANCE_LINE.exec(line[1]!);
  if (!match) return undefined;
  const blank = fromHex(match[2]!);
  if (blank === undefined || blank.length > PROVENANCE_LIMIT || !BLANK_BYTES.test(blank)) return undefined;
  return { provenance: { id: match[1]!, blank }, end: span.end + line[0].length };
}

function checkedLink(value: CloudLink): CloudLink {
  const link = cloudLink(value);
  if (!link || (value.forkedFrom !== undefined && link.forkedFrom === undefined)) throw new InvalidCloudMetadataError();
  return link;
}

function printCloud(link: CloudLink, indent: string, newline: string, provenance?: Provenance): string {
  const block = printPair("cloud", { ...link }, indent, newline);
  if (!provenance) return block;
  return `${block}${newline}${indent}  ${PROVENANCE_TAG} ${provenance.id} ${toHex(provenance.blank)}`;
}

export interface CloudSpliceResult {
  header: string;
  /** When the header became blank: the exact blank header to keep, if one was recorded. */
  restoredBlank?: string;
}

/**
 * `header` is the header to edit; `storedHeader` the file's original header,
 * from which a blank header's provenance is taken.
 */
export function spliceCloud(header: string, next: CloudLink | undefined, newline: string, storedHeader: string): CloudSpliceResult {
  if (/^\.\.\.[ \t]*$/m.test(header)) throw refuse("the header contains a document-end marker, so an appended key would fall outside the document");
  const doc = parseHeader(header);
  if (doc.errors.length > 0) throw refuse("the header does not parse cleanly");
  const blankHeader = header.trim() === "";
  if (!blankHeader) {
    if (!isMap(doc.contents)) throw refuse("the header's root is not a mapping, so a top-level key cannot be added to it");
    if (doc.contents.flow) throw refuse("the header's root is a flow mapping, which cannot carry an appended block pair");
  }
  const located = blankHeader ? ({ missing: true } as const) : locatePair(header, doc, "cloud");
  if ("reason" in located) throw refuse(located.reason);
  const link = next === undefined ? undefined : checkedLink(next);

  if ("missing" in located) {
    if (!link) return { header };
    let provenance: Provenance | undefined;
    const storedDoc = parseHeader(storedHeader);
    const storedHadCloud = isMap(storedDoc.contents) && storedDoc.contents.has("cloud");
    if (storedHeader.trim() === "" && !storedHadCloud && header.trim() === "") {
      if (!BLANK_BYTES.test(storedHeader)) throw refuse("the header is not whitespace-only, so it needs no provenance");
      if (new TextEncoder().encode(storedHeader).length > PROVENANCE_LIMIT) throw refuse("the blank header is longer than the 512-byte provenance limit");
      provenance = { id: link.id, blank: storedHeader };
    }
    return { header: appendPair(header, printCloud(link, firstKeyIndent(header, doc), newline, provenance), newline) };
  }

  const after = provenanceAfter(header, located.span);
  const span = after ? { ...located.span, end: after.end } : located.span;
  if (link) {
    const provenance = after ? { id: link.id, blank: after.provenance.blank } : undefined;
    return { header: header.slice(0, span.start) + printCloud(link, span.indent, newline, provenance) + header.slice(span.end) };
  }
  const cut = cutPair(header, span);
  const storedCloud = cloudLink(doc.toJS().cloud);
  if (cut.trim() === "" && after && storedCloud && after.provenance.id === storedCloud.id) return { header: cut, restoredBlank: after.provenance.blank };
  return { header: cut };
}

/** Checks that the new header still parses and carries exactly `next` as its cloud value. */
export function verifyCloudHeader(header: string, next: CloudLink | undefined): void {
  const doc = parseHeader(header);
  if (doc.errors.length > 0) throw refuse("the edit would not have produced valid YAML");
  const value = header.trim() === "" ? undefined : (doc.toJS() as Record<string, unknown> | null)?.cloud;
  if (canonicalJson(value === undefined ? null : cloudLink(value) ?? value) !== canonicalJson(next ?? null)) {
    throw refuse("the edit would not have round-tripped the cloud key faithfully");
  }
}
