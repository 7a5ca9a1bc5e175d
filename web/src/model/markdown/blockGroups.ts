// A long document's top-level blocks are held in invisible group nodes, so an
// edit changes one group and everything else keeps its identity. Whatever
// reads the document's blocks in order looks through the groups with these.
import { Fragment, Slice, type Node as ProseMirrorNode } from "@tiptap/pm/model";

export const BLOCK_GROUP = "blockGroup";

export const isBlockGroup = (node: ProseMirrorNode | null | undefined): boolean => node?.type.name === BLOCK_GROUP;

// A document's blocks, gathered once per document: unchanged documents are the same node.
const gathered = new WeakMap<ProseMirrorNode, readonly ProseMirrorNode[]>();

/** The document's top-level blocks in order, those inside groups in their place. */
export function topBlocks(doc: ProseMirrorNode): readonly ProseMirrorNode[] {
  const children = doc.content.content;
  if (!children.some(isBlockGroup)) return children;
  let blocks = gathered.get(doc);
  if (!blocks) {
    const all: ProseMirrorNode[] = [];
    for (const child of children) {
      if (isBlockGroup(child)) for (const block of child.content.content) all.push(block);
      else all.push(child);
    }
    gathered.set(doc, (blocks = all));
  }
  return blocks;
}

/** How many top-level blocks the document holds, those inside groups counted one by one. */
export function topBlockCount(doc: ProseMirrorNode): number {
  let count = 0;
  for (const child of doc.content.content) count += isBlockGroup(child) ? child.childCount : 1;
  return count;
}

/** Calls `visit` for each top-level block with its position in the document, inside groups too. */
export function forEachTopBlock(doc: ProseMirrorNode, visit: (block: ProseMirrorNode, pos: number) => void): void {
  doc.forEach((child, offset) => {
    if (isBlockGroup(child)) child.forEach((block, inner) => visit(block, offset + 1 + inner));
    else visit(child, offset);
  });
}

/** The same content without group nodes: a group's blocks stand in its place. */
export function withoutGroups(fragment: Fragment): Fragment {
  if (!fragment.content.some(isBlockGroup)) return fragment;
  const nodes: ProseMirrorNode[] = [];
  fragment.forEach((child) => (isBlockGroup(child) ? child.forEach((block) => nodes.push(block)) : nodes.push(child)));
  return Fragment.fromArray(nodes);
}

/** A slice without group nodes at its top, its open depths kept on the blocks they opened. */
export function sliceWithoutGroups(slice: Slice): Slice {
  const { content, openStart, openEnd } = slice;
  if (!content.content.some(isBlockGroup)) return slice;
  const start = openStart > 0 && isBlockGroup(content.firstChild) ? openStart - 1 : openStart;
  const end = openEnd > 0 && isBlockGroup(content.lastChild) ? openEnd - 1 : openEnd;
  return new Slice(withoutGroups(content), start, end);
}
