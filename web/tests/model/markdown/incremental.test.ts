// @vitest-environment node
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorState } from "@tiptap/pm/state";
import { describe, expect, it } from "vitest";
import { IncrementalMarkdownWriter, serializeMarkdown } from "../../../src/model/markdown";
import { doc, p, read, schema, text } from "./fixtures";

const FORTY_BLOCKS = Array.from({ length: 40 }, (_, index) =>
  [`## Heading ${index}`, `Paragraph *${index}* with \\* and a [link](https://x.test/${index}).`, `- item ${index}\n- next`, `1. one\n2. two`, "```js\nconst x = 1;\n```", "> quote", "<!-- @tab:p" + index + ":Page -->"][index % 7],
).join("\n\n");

function editBlock(document: ProseMirrorNode, index: number, insert: string): ProseMirrorNode {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += document.child(i).nodeSize;
  const state = EditorState.create({ doc: document });
  return state.apply(state.tr.insertText(insert, pos + 1)).doc;
}

describe("incremental writing", () => {
  it("writes a 40-block document after an edit exactly as the whole write", () => {
    const incremental = new IncrementalMarkdownWriter();
    const before = read(FORTY_BLOCKS);
    expect(before.childCount).toBeGreaterThanOrEqual(40);
    expect(incremental.write(before)).toBe(serializeMarkdown(before));
    const after = editBlock(before, 21, "edited ");
    expect(incremental.write(after)).toBe(serializeMarkdown(after));
    // Untouched blocks keep their identity, which is what the cache relies on.
    expect(after.child(20)).toBe(before.child(20));
  });

  it("stays equal to the whole write through a run of edits", () => {
    const writer = new IncrementalMarkdownWriter();
    let state = EditorState.create({ doc: read(FORTY_BLOCKS) });
    const at = (index: number) => {
      let pos = 0;
      for (let i = 0; i < index; i++) pos += state.doc.child(i).nodeSize;
      return pos;
    };
    const edits: [string, () => void][] = [
      ["typing in the middle", () => state = state.apply(state.tr.insertText("x", at(21) + 1))],
      ["typing in the first block", () => state = state.apply(state.tr.insertText("y", 1))],
      ["typing in the last block", () => state = state.apply(state.tr.insertText("z", state.doc.content.size - 2))],
      ["removing a block", () => state = state.apply(state.tr.delete(at(10), at(11)))],
      ["adding a paragraph", () => state = state.apply(state.tr.insert(at(5), p(text("new"))))],
      ["a bullet list beside a bullet list", () => state = state.apply(state.tr.insert(at(3), read("- beside").firstChild!))],
      ["emptying the first block", () => state = state.apply(state.tr.delete(1, state.doc.child(0).nodeSize - 1))],
      ["an empty paragraph first", () => state = state.apply(state.tr.insert(0, p()))],
      ["removing the last block", () => state = state.apply(state.tr.delete(at(state.doc.childCount - 1), state.doc.content.size))],
      ["nothing changed", () => undefined],
      ["replacing everything", () => state = state.apply(state.tr.replaceWith(0, state.doc.content.size, read(FORTY_BLOCKS.replace(/Heading/g, "Title")).content))],
    ];
    expect(writer.write(state.doc)).toBe(serializeMarkdown(state.doc));
    for (const [name, edit] of edits) {
      edit();
      expect(writer.write(state.doc), name).toBe(serializeMarkdown(state.doc));
    }
  });

  it.each([
    ["leading empty paragraphs", [p(), p(), p(text("first"))]],
    ["an empty paragraph between two lists", [read("- a").firstChild!, p(), read("- b").firstChild!]],
    ["two lists of the same kind side by side", [read("- a").firstChild!, read("- b").firstChild!]],
    ["trailing empty paragraphs", [p(text("last")), p(), p()]],
  ])("matches the whole write with %s", (_name, blocks) => {
    const filler = Array.from({ length: 34 }, (_, index) => p(text(`filler ${index}`)));
    const document = doc(...blocks, ...filler, ...blocks);
    expect(new IncrementalMarkdownWriter().write(document)).toBe(serializeMarkdown(document));
  });

  it("writes a document of empty paragraphs as an empty text", () => {
    const document = doc(...Array.from({ length: 33 }, () => schema.nodes.paragraph.create()));
    expect(new IncrementalMarkdownWriter().write(document)).toBe("");
  });
});

describe("writing ahead in slices", () => {
  it("gives the whole write's text after any slices were prepared", () => {
    const document = read(FORTY_BLOCKS);
    for (const slices of [[[0, 7]], [[3, 20], [20, 40]], [[0, 1000]]]) {
      const writer = new IncrementalMarkdownWriter();
      for (const [from, to] of slices) writer.prepare(document, from, to);
      expect(writer.write(document)).toBe(serializeMarkdown(document));
    }
  });
});
