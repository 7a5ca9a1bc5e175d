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
