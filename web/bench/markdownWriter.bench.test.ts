// The editor writes the document as Markdown after every change. Prints the
// median of writing a long document after a one-block edit, block by block
// against the whole write it must equal; asserts nothing about speed.
import { EditorState } from "@tiptap/pm/state";
import { expect, it } from "vitest";
import { documentSchema } from "../src/views/editor";
import { IncrementalMarkdownWriter, serializeMarkdown } from "../src/model/markdown";
import { median } from "./median";

it("incremental write of a 2,000-block document after a one-block edit", () => {
  const schema = documentSchema();
  const { nodes } = schema;
  const blocks = Array.from({ length: 2000 }, (_, i) =>
    i % 10 === 0
      ? nodes.heading.create({ level: 2 }, schema.text(`Section ${i}`))
      : nodes.paragraph.create(null, [schema.text(`Paragraph ${i} with `), schema.text("bold", [schema.marks.bold.create()]), schema.text(" text_and * marks.")]),
  );
  let state = EditorState.create({ doc: nodes.doc.create(null, blocks) });
  const writer = new IncrementalMarkdownWriter();
  writer.write(state.doc);
  let edits = 0;
  const edit = () => {
    state = state.apply(state.tr.insertText("x", 3 + (edits++ % 50)));
  };
  const incremental = median(30, () => {
    edit();
    writer.write(state.doc);
  }, 5);
  const whole = median(30, () => {
    edit();
    serializeMarkdown(state.doc);
  }, 5);
  expect(writer.write(state.doc)).toBe(serializeMarkdown(state.doc));
  console.log(`markdown write after an edit: ${incremental.toFixed(3)} ms (whole write ${whole.toFixed(3)} ms, ratio ${(incremental / whole).toFixed(2)})`);
});
