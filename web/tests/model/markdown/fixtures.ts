import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { documentSchema } from "../../../src/views/editor";
import { parseMarkdown, writeMarkdown } from "../../../src/model/markdown";

export const schema = documentSchema();
export const read = (text: string): ProseMirrorNode => parseMarkdown(text, schema);
export const roundTrip = (text: string): string => writeMarkdown(read(text));

const n = schema.nodes;
export const text = (value: string, marks: string[] = [], attrs: Record<string, unknown> = {}) =>
  schema.text(value, marks.map((mark) => schema.marks[mark].create(mark === "link" ? attrs : {})));
export const p = (...content: ProseMirrorNode[]) => n.paragraph.create(null, content);
export const th = (content: ProseMirrorNode | ProseMirrorNode[], attrs: Record<string, unknown> = {}) => n.tableHeader.create(attrs, content);
export const td = (content: ProseMirrorNode | ProseMirrorNode[], attrs: Record<string, unknown> = {}) => n.tableCell.create(attrs, content);
export const tr = (...cells: ProseMirrorNode[]) => n.tableRow.create(null, cells);
export const table = (...rows: ProseMirrorNode[]) => n.table.create(null, rows);
export const doc = (...blocks: ProseMirrorNode[]) => n.doc.create(null, blocks);

/** Markdown texts and what they are written back as: the dialect's fidelity cases. */
export const ROUND_TRIPS: [name: string, input: string, written: string][] = [
  ["empty document", "", ""],
  ["page marker written as a section", "<!-- @tab:a:Intro -->\n\nText", "<!-- @section:a:Intro -->\n\nText"],
  ["unpaged marker", "<!--@unpaged:u1:  Loose  -->\n\nText", "<!-- @unpaged:u1:Loose -->\n\nText"],
  ["marker in a code span stays text", "Use `<!-- @tab:a:Intro -->` here", "Use `<!-- @tab:a:Intro -->` here"],
  ["marker in a fence stays code", "```\n<!-- @tab:a:Intro -->\n```", "```\n<!-- @tab:a:Intro -->\n```"],
  ["soft break read as a space", "one\ntwo", "one two"],
  ["hard break", "one  \ntwo", "one\\\ntwo"],
  ["marks", "*i* **b** ~~s~~ `c`", "*i* **b** ~~s~~ `c`"],
  ["bullets and loose items", "- a\n- b", "* a\n\n* b"],
  ["ordered list from 5", "5. a\n6. b", "5. a\n\n6. b"],
  ["ordered list aligned to its widest number", "9. a\n10. b", " 9. a\n\n10. b"],
  ["nested list indented by the marker", "1. x\n\n   - y", "1. x\n\n   * y"],
  ["code block with a language", "```js\nlet x = 1;\n```", "```js\nlet x = 1;\n```"],
  ["block quote", "> quoted", "> quoted"],
  ["horizontal rule", "***", "---"],
  ["link with a title", '[t](http://x.test/a "T")', '[t](http://x.test/a "T")'],
  ["autolink", "<https://x.test>", "<https://x.test>"],
  ["bare address becomes a link", "see https://x.test/a", "see <https://x.test/a>"],
  ["escapes", "a \\* b \\_c x_y_z", "a \\* b \\_c x_y_z"],
  ["escaped block openers", "\\# not a heading\n\n\\- not a list", "\\# not a heading\n\n\\- not a list"],
  ["contact link", "[Ada](addressbook://ab:12-x)", "[Ada](addressbook://ab:12-x)"],
];
