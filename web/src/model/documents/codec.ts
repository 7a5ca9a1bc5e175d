// Markdown files with front matter: decoding into metadata and writing back so
// that the file changes only where the metadata changed.
import { isMap } from "yaml";
import { canonicalJson } from "./canonical";
import { spliceCloud, verifyCloudHeader } from "./cloudSplice";
import { FrontMatterMutationError, UnsupportedCloudEnvelopeError } from "./errors";
import { emptyMetadata, normalizeMetadata } from "./metadata";
import { serializeKey, serializeMetadata } from "./serialize";
import { splitFrontMatter } from "./split";
import { MANAGED_KEYS, type DecodedDocument, type DocumentContext, type DocumentMetadata, type FrontMatterSource, type ManagedKey, type Resource } from "./types";
import { headerNewline, locatePair, parseHeader, printYaml, splicePairs, valueNode } from "./yamlPairs";

type Json = Record<string, unknown>;

const BODY_WOULD_BECOME_METADATA =
  "Cannot remove the last metadata from this file: its body starts with a `---` block, so removing the front matter would turn that block into the file's metadata and hide the text below it. The file was left unchanged.";
const EMPTY_BLOCK = "---\n---\n";

function deepCopy<T>(value: T): T {
  return structuredClone(value);
}

function source(partial: Omit<FrontMatterSource, "originalMetadata" | "originalMetadataSignature" | "originalKeySignatures" | "rawMetadata" | "invalidKeys" | "itemSources"> & {
  rawMetadata?: Json; metadata: DocumentMetadata; invalidKeys?: string[]; itemSources?: FrontMatterSource["itemSources"];
}): FrontMatterSource {
  const { metadata, rawMetadata = {}, invalidKeys = [], itemSources = {}, ...rest } = partial;
  const originalKeySignatures = Object.fromEntries(MANAGED_KEYS.map((key) => [key, canonicalJson(metadata[key])]));
  return {
    ...rest,
    rawMetadata: deepCopy(rawMetadata),
    originalMetadata: deepCopy(metadata),
    // The same text canonicalJson(metadata) gives (keys sorted), built from the per-key parts.
    originalMetadataSignature: `{${[...MANAGED_KEYS].sort().filter((key) => metadata[key] !== undefined).map((key) => `${JSON.stringify(key)}:${originalKeySignatures[key]}`).join(",")}}`,
    originalKeySignatures,
    invalidKeys: Object.freeze([...invalidKeys]),
    itemSources,
  };
}

function parseJsonObject(header: string): Json | undefined {
  try {
    const value: unknown = JSON.parse(header);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : undefined;
  } catch {
    return undefined;
  }
}

export function decode(text: string): DecodedDocument {
  const split = splitFrontMatter(text);
  const base = { newline: split.newline, openingPrefix: split.openingPrefix, closingPrefix: split.closingPrefix, header: split.header };
  const rawPrefix = split.openingPrefix + split.header + split.closingPrefix;
  if (split.kind === "absent") {
    const metadata = emptyMetadata();
    return { body: text, metadata, context: { source: source({ ...base, kind: "absent", format: null, rawPrefix: "", metadata }) } };
  }
  const malformed = (diagnostic: string, body: string, prefix: string): DecodedDocument => {
    const metadata = emptyMetadata();
    return { body, metadata, context: { source: source({ ...base, kind: "malformed", format: null, rawPrefix: prefix, metadata, diagnostic }) } };
  };
  if (split.kind === "unclosed") return malformed("Front matter opening delimiter has no closing delimiter", text, "");

  const format = parseJsonObject(split.header) ? "json" : "yaml";
  const doc = parseHeader(split.header);
  if (doc.errors.length > 0) return malformed(doc.errors.map((e) => e.message).join("; "), split.body, rawPrefix);
  if (doc.contents !== null && !isMap(doc.contents)) return malformed("Front matter root must be a mapping", split.body, rawPrefix);
  let raw: Json;
  try {
    raw = (doc.contents === null ? {} : doc.toJS({ maxAliasCount: 100 })) as Json;
  } catch (error) {
    return malformed(error instanceof Error ? error.message : String(error), split.body, rawPrefix);
  }
  const { metadata, invalidKeys, itemSources } = normalizeMetadata(raw);
  return {
    body: split.body,
    metadata,
    context: { source: source({ ...base, kind: "valid", format, rawPrefix, rawMetadata: raw, metadata, invalidKeys, itemSources, parsedHeader: doc }) },
  };
}

/**
 * A document's Resources alone. A file without a closed front-matter block
 * decodes to empty metadata, so it is not decoded at all: a library of plain
 * notes is planned without building a context for each.
 */
export function documentResources(text: string): Resource[] {
  return splitFrontMatter(text).kind === "block" ? decode(text).metadata.resources : [];
}

function freshBlock(body: string, metadata: DocumentMetadata, newline: string): string {
  const serialized = serializeMetadata(metadata);
  if (Object.keys(serialized).length === 0) return body;
  const yaml = printYaml(serialized).replace(/\n/g, newline);
  const bom = body.startsWith("\uFEFF") ? "\uFEFF" : "";
  return `${bom}---${newline}${yaml}${newline}---${newline}${body.slice(bom.length)}`;
}

function reassemble(src: FrontMatterSource, header: string, body: string): string {
  // An empty header has no line of its own: the closing line follows the opening one.
  const closing = header === "" ? src.closingPrefix.replace(/^\r?\n/, "") : src.closingPrefix;
  const lineEnd = header === "" || /^\r?\n/.test(closing) ? "" : src.newline;
  const separator = body !== "" && !closing.endsWith("\n") ? src.newline : "";
  return src.openingPrefix + header + lineEnd + closing + separator + body;
}

/** Dropping the whole block is refused when the body would then read as front matter. */
function dropBlock(body: string, cloudChanged: boolean): string {
  if (splitFrontMatter(body).kind !== "absent") {
    if (cloudChanged) throw new UnsupportedCloudEnvelopeError("the edit would have changed the document body");
    throw new FrontMatterMutationError(BODY_WOULD_BECOME_METADATA);
  }
  return body;
}

function storedValue(metadata: DocumentMetadata, key: ManagedKey, src: FrontMatterSource): unknown {
  const value = serializeKey(metadata, key, src);
  return (key === "notes" || key === "tasks" || key === "resources") && Array.isArray(value) && value.length === 0 ? undefined : value;
}

function encodeJson(src: FrontMatterSource, body: string, metadata: DocumentMetadata, changed: ManagedKey[]): string {
  const object = deepCopy(src.rawMetadata);
  for (const key of changed) {
    const value = storedValue(metadata, key, src);
    if (value === undefined) delete object[key];
    else object[key] = value;
  }
  if (Object.keys(object).length === 0) return dropBlock(body, changed.includes("cloud"));
  return reassemble(src, JSON.stringify(object), body);
}

/** Other keys by splicing; a header the splicer cannot bound is reprinted with its stored cloud bytes put back. */
function editYamlKeys(src: FrontMatterSource, header: string, metadata: DocumentMetadata, keys: ManagedKey[]): string {
  const changes = keys.map((key): [string, unknown] => [key, storedValue(metadata, key, src)]);
  const spliced = splicePairs(header, changes, headerNewline(header, src.newline), header === src.header ? src.parsedHeader : undefined);
  if (spliced !== undefined) return spliced;
  const doc = parseHeader(header);
  for (const [key, value] of changes) {
    if (value === undefined) doc.delete(key);
    else doc.set(key, valueNode(doc, value));
  }
  const reprinted = doc.toString({ lineWidth: 0 }).replace(/\r?\n$/, "");
  return restoreStoredCloud(header, reprinted);
}

function restoreStoredCloud(stored: string, reprinted: string): string {
  const storedDoc = parseHeader(stored);
  if (!isMap(storedDoc.contents) || !storedDoc.contents.has("cloud")) return reprinted;
  const fail = (reason: string) => new UnsupportedCloudEnvelopeError(`${reason}, so this write would have rewritten third-party \`cloud\` bytes`);
  const original = locatePair(stored, storedDoc, "cloud");
  if (!("span" in original)) throw fail("the original cloud pair could not be located");
  const reprintedDoc = parseHeader(reprinted);
  const again = locatePair(reprinted, reprintedDoc, "cloud");
  if (!("span" in again)) throw fail("the reprinted cloud pair could not be located");
  const spliced = reprinted.slice(0, again.span.start) + stored.slice(original.span.start, original.span.end) + reprinted.slice(again.span.end);
  const check = parseHeader(spliced);
  if (check.errors.length > 0) throw fail("the spliced header would not parse");
  if (!isMap(check.contents)) throw fail("the spliced header would not have a mapping root");
  let same: boolean;
  try {
    same = canonicalJson((check.toJS() as Json).cloud) === canonicalJson((storedDoc.toJS() as Json).cloud);
  } catch {
    throw fail("the cloud value could not be compared across the splice");
  }
  if (!same) throw fail("the preserved cloud value would not have survived equivalently");
  return spliced;
}

function isEmptyYaml(header: string): boolean {
  const doc = parseHeader(header);
  const empty = doc.contents === null || (isMap(doc.contents) && doc.contents.items.length === 0);
  return empty && !/^[ \t]*#/m.test(header);
}

function encodeYaml(src: FrontMatterSource, body: string, metadata: DocumentMetadata, changed: ManagedKey[]): string {
  const others = changed.filter((k) => k !== "cloud");
  let header = others.length > 0 ? editYamlKeys(src, src.header, metadata, others) : src.header;
  if (!changed.includes("cloud")) {
    return isEmptyYaml(header) ? dropBlock(body, false) : reassemble(src, header, body);
  }
  const result = spliceCloud(header, metadata.cloud, headerNewline(src.header, src.newline), src.header);
  header = result.header;
  verifyCloudHeader(header, metadata.cloud);
  let text: string;
  if (header.trim() === "" && result.restoredBlank !== undefined) {
    text = reassemble(src, result.restoredBlank, body);
    const back = decode(text);
    const keeps = back.context.source.kind === "valid" && back.context.source.header.trim() === "" && back.body === body && back.context.source.openingPrefix === src.openingPrefix;
    if (!keeps) text = dropBlock(body, true);
  } else {
    text = isEmptyYaml(header) ? dropBlock(body, true) : reassemble(src, header, body);
  }
  const back = decode(text);
  if (back.body !== body) throw new UnsupportedCloudEnvelopeError("the edit would have changed the document body");
  if (canonicalJson(back.metadata.cloud ?? null) !== canonicalJson(metadata.cloud ?? null)) {
    throw new UnsupportedCloudEnvelopeError("the edit would not have round-tripped the cloud key faithfully");
  }
  return text;
}

/** A body that would itself read as front matter gets an empty block in front. */
function guardBody(text: string, body: string): string {
  return text === body && decode(text).body !== body ? EMPTY_BLOCK + text : text;
}

export interface EncodeInput {
  body: string;
  metadata: DocumentMetadata;
  context?: DocumentContext;
}

export function encode({ body, metadata, context }: EncodeInput): string {
  const src = context?.source;
  if (!src) return guardBody(freshBlock(body, metadata, body.includes("\r\n") ? "\r\n" : "\n"), body);
  const changed = MANAGED_KEYS.filter((key) => canonicalJson(metadata[key]) !== (src.originalKeySignatures[key] ?? canonicalJson(src.originalMetadata[key])));
  let text: string;
  if (src.kind === "malformed") {
    if (changed.length > 0) throw new FrontMatterMutationError();
    text = src.rawPrefix + body;
  } else if (src.kind === "absent") {
    text = changed.length > 0 ? freshBlock(body, metadata, src.newline) : body;
  } else if (changed.length === 0) {
    text = src.rawPrefix + body;
  } else {
    text = src.format === "json" ? encodeJson(src, body, metadata, changed) : encodeYaml(src, body, metadata, changed);
  }
  return guardBody(text, body);
}

/** A fresh front matter for `metadata`, whatever the file held (recovery copies). */
export function encodeRecovery({ body, metadata }: { body: string; metadata: DocumentMetadata }): string {
  return encode({ body, metadata });
}

export const documentCodec = { decode, encode, encodeRecovery, documentResources };
