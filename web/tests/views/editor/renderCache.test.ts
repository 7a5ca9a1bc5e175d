import { Editor, type Content } from "@tiptap/core";
import { Schema } from "@tiptap/pm/model";
import { afterEach, describe, expect, it } from "vitest";
import { parseMarkdown } from "../../../src/model/markdown";
import { documentExtensions } from "../../../src/views/editor/documentExtensions";
import { releaseEditor, takeEditor } from "../../../src/views/editor/keptEditor";
import { keepRenderings } from "../../../src/views/editor/renderCache";
import { ROUND_TRIPS } from "../../model/markdown/fixtures";

const editors: Editor[] = [];
afterEach(() => editors.splice(0).forEach((editor) => editor.destroy()));

/** An editor showing `text`, its schema's renderings kept or not. */
function showing(text: string, kept: boolean): Editor {
  const editor = new Editor({
    element: document.body.appendChild(document.createElement("div")),
    extensions: documentExtensions(),
    onBeforeCreate: ({ editor: created }) => {
      if (kept) keepRenderings(created.schema);
      created.options.content = parseMarkdown(text, created.schema) as unknown as Content;
    },
  });
  editors.push(editor);
  return editor;
}

// Every fidelity case, and headings of two levels among blocks and marks that share their attributes.
const TEXTS = [...ROUND_TRIPS.map(([, input]) => input), "# One\n\n## Two\n\nA *b* **c** `d` [e](https://e.test)\n\n- f\n- g\n\n1. h\n\n> i\n\n```js\nj\n```\n\n***"];

describe("drawing from kept renderings", () => {
  it("draws every document exactly as the editor's own rendering does", () => {
    for (const text of TEXTS) expect(showing(text, true).view.dom.innerHTML).toBe(showing(text, false).view.dom.innerHTML);
  });

  it("draws blocks and marks that share their attributes from one description, in the editor a document takes", () => {
    const kept = takeEditor("", { loaded: () => {}, update: () => {}, arrowEdge: () => undefined, rawPaste: () => {} }, true);
    try {
      const { schema } = kept.editor;
      const [first, second] = [schema.nodes.paragraph.create(), schema.nodes.paragraph.create(null, schema.text("x"))];
      expect(schema.nodes.paragraph.spec.toDOM!(first)).toBe(schema.nodes.paragraph.spec.toDOM!(second));
      expect(schema.marks.bold.spec.toDOM!(schema.marks.bold.create(), true)).toBe(schema.marks.bold.spec.toDOM!(schema.marks.bold.create(), true));
    } finally {
      releaseEditor(kept);
    }
  });

  it("never shares a drawn element, which can stand in one place only", () => {
    const schema = new Schema({ nodes: { doc: { content: "paragraph+" }, paragraph: { content: "text*", toDOM: () => document.createElement("p") }, text: {} } });
    keepRenderings(schema);
    const paragraph = schema.nodes.paragraph.create();
    expect(schema.nodes.paragraph.spec.toDOM!(paragraph)).not.toBe(schema.nodes.paragraph.spec.toDOM!(paragraph));
  });
});
