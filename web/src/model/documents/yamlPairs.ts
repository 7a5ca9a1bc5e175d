// Edits top-level pairs of a YAML header in place, so every byte outside the
// pairs that change stays as the user (or another program) wrote it.
import { Document, isMap, isScalar, parseDocument, Scalar, visit, type Node, type Pair } from "yaml";

// New values are printed under YAML 1.1 rules so that "yes", "12:30" or a date
// stay quoted strings for 1.1 readers too; 1.2 readers see the same strings.
export const PRINT_OPTIONS = { lineWidth: 0, version: "1.1" } as const;

/**
 * A block scalar does not give back every multi-line text: its trailing blank
 * lines are lost where the header ends, and a line of blanks reads as
 * indentation. Such texts are written double-quoted instead.
 */
function blockScalarUnsafe(text: string): boolean {
  if (!text.includes("\n")) return false;
  const trailing = /[\t\n ]*$/.exec(text)![0];
  if (trailing.includes("\n") && trailing !== "\n") return true;
  return /^[ \t]/.test(text) || /(?:^|\n)[ \t]+(?:\n|$)/.test(text);
}

function quoteUnsafeTexts(node: Node | Document): void {
  visit(node, {
    Scalar(_, scalar) {
      if (typeof scalar.value === "string" && blockScalarUnsafe(scalar.value)) scalar.type = Scalar.QUOTE_DOUBLE;
    },
  });
}

/** A new value as a node of `doc`, its texts quoted where a block scalar would change them. */
export function valueNode(doc: Document, value: unknown): Node {
  const node = doc.createNode(value);
  quoteUnsafeTexts(node);
  return node;
}

/** `value` printed as YAML without line folding, without its final line end. */
export function printYaml(value: unknown): string {
  const doc = new Document(value, { version: PRINT_OPTIONS.version });
  quoteUnsafeTexts(doc);
  return doc.toString({ lineWidth: PRINT_OPTIONS.lineWidth }).replace(/\n$/, "");
}

export const PARSE_OPTIONS = { keepSourceTokens: true, uniqueKeys: true, maxAliasCount: 100, prettyErrors: false } as const;

export function parseHeader(header: string): Document.Parsed {
  return parseDocument(header, PARSE_OPTIONS);
}

export interface PairSpan {
  start: number;
  end: number;
  indent: string;
}

export type Located = { span: PairSpan } | { missing: true } | { reason: string };

function lineStart(text: string, at: number): number {
  return text.lastIndexOf("\n", at - 1) + 1;
}

/** Where the top-level pair `key` sits: from the start of its line to the end of its value. */
export function locatePair(header: string, doc: Document.Parsed, key: string): Located {
  const root = doc.contents;
  if (!isMap(root)) return { missing: true };
  const pair = (root.items as Pair[]).find((p) => isScalar(p.key) && p.key.value === key);
  if (!pair) return { missing: true };
  const keyNode = pair.key as { range?: [number, number, number]; anchor?: string; tag?: string };
  if (!keyNode.range) return { reason: `the ${key} key has no usable source range` };
  if (keyNode.anchor || keyNode.tag) return { reason: `the ${key} key carries an anchor or a tag, which sits outside its source range` };
  const start = lineStart(header, keyNode.range[0]);
  const indent = header.slice(start, keyNode.range[0]);
  if (!/^[ \t]*$/.test(indent)) return { reason: `the ${key} key is written in an explicit or flow form the splicer cannot bound` };
  const valueNode = pair.value as { range?: [number, number, number] } | null;
  let end = valueNode?.range ? valueNode.range[1] : keyNode.range[1];
  // Block collections end after their last line end; the pair ends before it.
  while (end > start && (header[end - 1] === "\n" || header[end - 1] === "\r")) end -= 1;
  return { span: { start, end, indent } };
}

/** A pair printed as block YAML without line folding, at `indent`, lines joined by `newline`. */
export function printPair(key: string, value: unknown, indent: string, newline: string): string {
  const text = printYaml({ [key]: value });
  return text
    .split("\n")
    .map((line) => indent + line)
    .join(newline);
}

export function headerNewline(header: string, fallback: string): string {
  return header.includes("\r\n") ? "\r\n" : header.includes("\n") ? "\n" : fallback;
}

/** The header without the pair at `span` (and one line end, so no blank line is left behind). */
export function cutPair(header: string, span: PairSpan): string {
  const after = header.slice(span.end);
  const lineEnd = /^\r?\n/.exec(after);
  if (lineEnd && after.slice(lineEnd[0].length) !== "") return header.slice(0, span.start) + after.slice(lineEnd[0].length);
  const before = header.slice(0, span.start).replace(/\r?\n$/, "");
  return before + after.slice(lineEnd ? lineEnd[0].length : 0);
}

export function appendPair(header: string, pairText: string, newline: string): string {
  if (header.trim() === "") return pairText;
  return header.endsWith("\n") ? header + pairText : header + newline + pairText;
}

/** The first top-level key's indentation when it is blanks only, else none. */
export function firstKeyIndent(header: string, doc: Document.Parsed): string {
  const root = doc.contents;
  if (!isMap(root) || root.items.length === 0) return "";
  const key = (root.items[0] as Pair).key as { range?: [number, number, number] };
  if (!key?.range) return "";
  const indent = header.slice(lineStart(header, key.range[0]), key.range[0]);
  return /^[ \t]*$/.test(indent) ? indent : "";
}

/**
 * Sets or removes top-level pairs by splicing their text; undefined when some
 * pair cannot be bounded or the root is not a block mapping.
 */
export function splicePairs(header: string, changes: readonly [string, unknown][], newline: string, parsed?: Document.Parsed): string | undefined {
  let text = header;
  for (const [key, value] of changes) {
    const doc = text === header && parsed ? parsed : parseHeader(text);
    if (doc.errors.length > 0) return undefined;
    if (doc.contents !== null && (!isMap(doc.contents) || doc.contents.flow)) return undefined;
    const located = locatePair(text, doc, key);
    if ("reason" in located) return undefined;
    if ("missing" in located) {
      if (value !== undefined) text = appendPair(text, printPair(key, value, firstKeyIndent(text, doc), newline), newline);
      continue;
    }
    const { span } = located;
    text = value === undefined ? cutPair(text, span) : text.slice(0, span.start) + printPair(key, value, span.indent, newline) + text.slice(span.end);
  }
  return text;
}
