// The invisible group of a long document's top-level blocks (see the model's
// blockGroups), and the document that may hold groups beside loose blocks.
// A group is never read from pasted HTML: its blocks are, in their place.
import { Node } from "@tiptap/core";
import { BLOCK_GROUP } from "../../../model/markdown";

export const GroupedDocument = Node.create({
  name: "doc",
  topNode: true,
  content: `(block | ${BLOCK_GROUP})+`,
});

export const BlockGroup = Node.create({
  name: BLOCK_GROUP,
  content: "block+",
  selectable: false,
  draggable: false,

  parseHTML() {
    return [];
  },

  renderHTML() {
    return ["div", { class: "block-group" }, 0];
  },
});
