// The document's page marker: a divider with the page's name in the middle.
import { Node } from "@tiptap/core";
import { UNPAGED_NAME } from "../../../model/markdown";

export const TabMarker = Node.create({
  name: "tabMarker",
  group: "block",
  atom: true,
  selectable: true,
  draggable: false,

  addAttributes() {
    return {
      id: { default: "", parseHTML: (element) => element.getAttribute("data-id") ?? "", renderHTML: () => ({}) },
      name: { default: "", parseHTML: (element) => element.getAttribute("data-name") ?? "", renderHTML: () => ({}) },
      kind: {
        default: "page",
        parseHTML: (element) => (element.getAttribute("data-kind") === "unpaged" ? "unpaged" : "page"),
        renderHTML: () => ({}),
      },
    };
  },

  parseHTML() {
    return [{ tag: "div[data-tab-marker]" }];
  },

  renderHTML({ node }) {
    const { id, name, kind } = node.attrs as { id: string; name: string; kind: string };
    const label = kind === "unpaged" ? UNPAGED_NAME : name;
    return [
      "div",
      { "data-tab-marker": "", "data-id": id, "data-name": name, "data-kind": kind, class: "tab-marker", contenteditable: "false" },
      ["span", { class: "tab-marker-label" }, label],
    ];
  },
});
