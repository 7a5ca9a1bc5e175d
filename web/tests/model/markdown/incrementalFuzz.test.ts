// @vitest-environment node
// Random edit runs over long documents whose blocks sit in groups: the writer
// that reuses unchanged parts must give the whole write's text at every step.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorState, TextSelection } from "@tiptap/pm/state";
import { describe, expect, it } from "vitest";
import { seededRandom } from "../../seededRandom";
import { forEachTopBlock, IncrementalMarkdownWriter, serializeMarkdown } from "../../../src/model/markdown";
import { doc, p, read, schema, text } from "./fixtures";

// Blocks whose writing depends on their neighbours: lists of a kind side by
// side, empty paragraphs, an exclamation mark before a link, page markers.
const SNIPPETS = [
  "## Heading", "Plain words here.", "Wow!", "[link](https://x.test/a) after", "- item\n- next", "* star item", "1. one\n2. two",
  "5. five", "```js\nconst x = 1;\n```", "> quoted", "<!-- @tab:p1:Page -->", "| a | b |\n| --- | :---: |\n| 1 | 2 |", "***",
  "Heading end ## \\#", "", "text with *emphasis* and `code`",
];
const TYPED = ["x", " ", "!", "[", "*", "#", "-", "1.", "`", "\\", "é", "😀", "<"];

function snippet(rand: () => number): ProseMirrorNode[] {
  const source = SNIPPETS[Math.floor(rand() * SNIPPETS.length)]!;
  return source === "" ? [p()] : [...read(source).content.content];
}

function randomDocument(rand: () => number): ProseMirrorNode {
  const blocks: ProseMirrorNode[] = [];
  while (blocks.length < 60 + Math.floor(rand() * 60)) blocks.push(...snippet(rand));
  const children: ProseMirrorNode[] = [];
  for (let start = 0; start < blocks.length; ) {
    if (rand() < 0.15) {
      children.push(blocks[start++]!);
      continue;
    }
    const size = 1 + Math.floor(rand() * 20);
    children.push(schema.nodes.blockGroup.create(null, blocks.slice(start, start + size)));
    start += size;
  }
  return doc(...children);
}

const pick = <T,>(rand: () => number, items: readonly T[]): T => items[Math.floor(rand() * items.length)]!;

function topBlocks(document: ProseMirrorNode): { node: ProseMirrorNode; pos: number }[] {
  const found: { node: ProseMirrorNode; pos: number }[] = [];
  forEachTopBlock(document, (node, pos) => void found.push({ node, pos }));
  return found;
}

/** Places inside a text block, where typing goes. */
function textPlaces(document: ProseMirrorNode): number[] {
  const places: number[] = [];
  document.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    for (let at = pos + 1; at <= pos + 1 + node.content.size; at++) places.push(at);
    return false;
  });
  return places;
}

type Edit = (state: EditorState, rand: () => number) => EditorState;

const EDITS: [string, Edit][] = [
  ["typing", (state, rand) => {
    const at = pick(rand, textPlaces(state.doc));
    return state.apply(state.tr.insertText(pick(rand, TYPED), at));
  }],
  ["deleting a short stretch", (state, rand) => {
    const at = pick(rand, textPlaces(state.doc));
    const to = Math.min(state.doc.content.size, at + 1 + Math.floor(rand() * 12));
    return state.apply(state.tr.delete(at, to));
  }],
  ["splitting a block", (state, rand) => {
    const at = pick(rand, textPlaces(state.doc));
    const tr = state.tr.setSelection(TextSelection.create(state.doc, at));
    return state.apply(tr.split(at));
  }],
  ["removing a block", (state, rand) => {
    const { node, pos } = pick(rand, topBlocks(state.doc));
    return state.apply(state.tr.delete(pos, pos + node.nodeSize));
  }],
  ["inserting a block", (state, rand) => {
    const { pos } = pick(rand, topBlocks(state.doc));
    return state.apply(state.tr.insert(pos, snippet(rand)));
  }],
  ["replacing a block with another kind", (state, rand) => {
    const { node, pos } = pick(rand, topBlocks(state.doc));
    return state.apply(state.tr.replaceWith(pos, pos + node.nodeSize, snippet(rand)));
  }],
  ["emptying a block", (state, rand) => {
    const { node, pos } = pick(rand, topBlocks(state.doc).filter((block) => block.node.isTextblock));
    return state.apply(state.tr.replaceWith(pos, pos + node.nodeSize, p()));
  }],
  ["typing a paragraph of its own", (state, rand) => {
    const { pos } = pick(rand, topBlocks(state.doc));
    return state.apply(state.tr.insert(pos, p(text(pick(rand, ["Wow!", "- not a list", "plain"])))));
  }],
];

describe("incremental writing over random edits in groups", () => {
  it.each(Array.from({ length: 16 }, (_, seed) => seed + 1))("gives the whole write's text at every step (seed %i)", (seed) => {
    const rand = seededRandom(seed);
    const writer = new IncrementalMarkdownWriter();
    let state = EditorState.create({ doc: randomDocument(rand) });
    expect(writer.write(state.doc)).toBe(serializeMarkdown(state.doc));
    for (let step = 0; step < 80; step++) {
      const [name, edit] = pick(rand, EDITS);
      state = edit(state, rand);
      // Now and then the next write was begun ahead in slices.
      if (rand() < 0.2) writer.prepare(state.doc, 1 + Math.floor(rand() * 40));
      expect(writer.write(state.doc), `step ${step}: ${name}`).toBe(serializeMarkdown(state.doc));
    }
    // The runs went through the reusing writes, not only whole passes.
    expect(writer.blocksLookedAt).toBeGreaterThan(0);
  });
});
