// Shows one page of the document: every marker and every top-level block outside
// the active page is hidden.
import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { forEachTopBlock } from "../../model/markdown";

export const pageFilterKey = new PluginKey<string | null>("pageFilter");

/** Offsets of the top-level blocks hidden while page `activeId` is shown. */
export function hiddenBlocks(doc: ProseMirrorNode, activeId: string | null): { from: number; to: number }[] {
  if (!activeId) return [];
  const blocks: { node: ProseMirrorNode; from: number }[] = [];
  forEachTopBlock(doc, (node, offset) => blocks.push({ node, from: offset }));
  const start = blocks.findIndex(({ node }) => node.type.name === "tabMarker" && node.attrs.id === activeId);
  if (start < 0) return [];
  const next = blocks.findIndex(({ node }, index) => index > start && node.type.name === "tabMarker");
  const end = next < 0 ? blocks.length : next;
  return blocks
    .filter(({ node }, index) => node.type.name === "tabMarker" || index < start || index >= end)
    .map(({ node, from }) => ({ from, to: from + node.nodeSize }));
}

export const PageFilter = Extension.create({
  name: "pageFilter",
  addProseMirrorPlugins() {
    return [
      new Plugin<string | null>({
        key: pageFilterKey,
        state: {
          init: () => null,
          apply: (tr, active) => (tr.getMeta(pageFilterKey) !== undefined ? (tr.getMeta(pageFilterKey) as string | null) : active),
        },
        props: {
          decorations(state) {
            const hidden = hiddenBlocks(state.doc, pageFilterKey.getState(state) ?? null);
            return hidden.length ? DecorationSet.create(state.doc, hidden.map(({ from, to }) => Decoration.node(from, to, { style: "display: none", class: "page-filter-hidden" }))) : null;
          },
        },
      }),
    ];
  },
});
