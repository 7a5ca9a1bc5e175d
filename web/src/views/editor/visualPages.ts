// Page operations on the visual document's top-level blocks.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { forEachTopBlock, isBlockGroup, UNPAGED_NAME, UNPAGED_PREFIX_ID } from "../../model/markdown";

interface Block {
  node: ProseMirrorNode;
  pos: number;
}

function topBlocks(doc: ProseMirrorNode): Block[] {
  const blocks: Block[] = [];
  forEachTopBlock(doc, (node, pos) => blocks.push({ node, pos }));
  return blocks;
}

const isMarker = (block: Block) => block.node.type.name === "tabMarker";

export function insertTabMarker(editor: Editor, id: string, name: string): boolean {
  const { state, schema } = editor;
  const marker = schema.nodes.tabMarker.create({ id, name, kind: "page" });
  const hasMarker = topBlocks(state.doc).some(isMarker);
  const tr = hasMarker ? state.tr.insert(state.doc.content.size, [marker, schema.nodes.paragraph.create()]) : state.tr.insert(0, marker);
  editor.view.dispatch(tr);
  return true;
}

function updateMarkers(editor: Editor, pick: (attrs: Record<string, unknown>) => boolean, attrs: Record<string, unknown>): boolean {
  const { tr } = editor.state;
  let changed = false;
  for (const block of topBlocks(editor.state.doc)) {
    if (!isMarker(block) || !pick(block.node.attrs)) continue;
    tr.setNodeMarkup(block.pos, undefined, { ...block.node.attrs, ...attrs });
    changed = true;
  }
  if (changed) editor.view.dispatch(tr);
  return changed;
}

export function detachPage(editor: Editor, id: string): boolean {
  return updateMarkers(editor, (attrs) => attrs.id === id && attrs.kind === "page", { kind: "unpaged", name: UNPAGED_NAME });
}

export function renameTabMarker(editor: Editor, id: string, name: string): boolean {
  return updateMarkers(editor, (attrs) => attrs.id === id, { name });
}

/** Pages in the order of `ids`, unpaged stretches first; false when the page order stays. */
export function reorderTabMarkers(editor: Editor, ids: readonly string[]): boolean {
  const blocks = topBlocks(editor.state.doc);
  const firstMarker = blocks.findIndex(isMarker);
  if (firstMarker < 0 || blocks.filter(isMarker).length <= 1) return false;
  const stretches: { marker: ProseMirrorNode; nodes: ProseMirrorNode[] }[] = [];
  for (const block of blocks.slice(firstMarker)) {
    if (isMarker(block)) stretches.push({ marker: block.node, nodes: [block.node] });
    else stretches[stretches.length - 1].nodes.push(block.node);
  }
  const pages = stretches.filter((stretch) => stretch.marker.attrs.kind === "page");
  const ordered = [...new Set([...ids.flatMap((id) => pages.filter((stretch) => stretch.marker.attrs.id === id)), ...pages])];
  if (ordered.every((stretch, index) => stretch === pages[index])) return false;
  const nodes = [
    ...blocks.slice(0, firstMarker).map((block) => block.node),
    ...stretches.filter((stretch) => stretch.marker.attrs.kind === "unpaged").flatMap((stretch) => stretch.nodes),
    ...ordered.flatMap((stretch) => stretch.nodes),
  ];
  const { state } = editor;
  editor.view.dispatch(state.tr.replaceWith(0, state.doc.content.size, nodes));
  return true;
}

/** Moves an unpaged stretch (without its marker) to `pos`; refused unless page `pageId` exists. */
export function moveUnpagedBundle(editor: Editor, unpagedId: string, pageId: string, pos: number): boolean {
  const { state } = editor;
  const blocks = topBlocks(state.doc);
  if (!blocks.some((block) => isMarker(block) && block.node.attrs.kind === "page" && block.node.attrs.id === pageId)) return false;
  const firstMarker = blocks.findIndex(isMarker);
  let start: number;
  let end: number;
  let bundleFrom: number;
  if (unpagedId === UNPAGED_PREFIX_ID) {
    if (firstMarker <= 0) return false;
    [start, end, bundleFrom] = [0, firstMarker, 0];
  } else {
    start = blocks.findIndex((block) => isMarker(block) && block.node.attrs.kind === "unpaged" && block.node.attrs.id === unpagedId);
    if (start < 0) return false;
    const next = blocks.findIndex((block, index) => index > start && isMarker(block));
    end = next < 0 ? blocks.length : next;
    bundleFrom = start + 1;
  }
  const from = blocks[start].pos;
  const to = end < blocks.length ? blocks[end].pos : state.doc.content.size;
  if (pos > from && pos < to) return false;
  const bundle = blocks.slice(bundleFrom, end).map((block) => block.node);
  const tr = state.tr.delete(from, to);
  const $target = tr.doc.resolve(Math.min(tr.mapping.map(pos), tr.doc.content.size));
  // After the top-level block the position falls in, which may stand in a group.
  const top = $target.depth >= 2 && isBlockGroup($target.node(1)) ? 2 : 1;
  const target = $target.depth < top ? $target.pos : $target.after(top);
  tr.insert(target, bundle);
  editor.view.dispatch(tr);
  return true;
}
