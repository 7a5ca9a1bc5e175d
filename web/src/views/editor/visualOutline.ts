// The outline of the visual document: headings and top-level page markers.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { isBlockGroup, UNPAGED_NAME, UNPAGED_PREFIX_ID, type MarkdownHeading, type MarkdownMarker, type MarkerKind } from "../../model/markdown";

// The headings of each top-level block, at positions within it: after an edit
// only the changed blocks are looked at again.
const headingsByBlock = new WeakMap<ProseMirrorNode, MarkdownHeading[]>();

function blockHeadings(block: ProseMirrorNode): MarkdownHeading[] {
  let found = headingsByBlock.get(block);
  if (found) return found;
  const heading = (node: ProseMirrorNode, pos: number) => ({ level: Number(node.attrs.level) || 1, text: node.textContent, pos });
  found = [];
  if (block.type.name === "heading") found.push(heading(block, 0));
  else
    block.descendants((node, pos) => {
      if (node.type.name === "heading") found!.push(heading(node, pos + 1));
      return !node.isTextblock;
    });
  headingsByBlock.set(block, found);
  return found;
}

export function visualHeadings(doc: ProseMirrorNode): MarkdownHeading[] {
  const headings: MarkdownHeading[] = [];
  doc.forEach((block, offset) => {
    for (const found of blockHeadings(block)) headings.push({ ...found, pos: offset + found.pos });
  });
  return headings;
}

// The page markers among each child of the document (a group's blocks, or
// the block itself), at positions within it: after an edit a long
// document's unchanged groups are not looked at again.
const markersByChild = new WeakMap<ProseMirrorNode, { node: ProseMirrorNode; pos: number }[]>();

function childMarkers(child: ProseMirrorNode): { node: ProseMirrorNode; pos: number }[] {
  let found = markersByChild.get(child);
  if (found) return found;
  found = [];
  if (!isBlockGroup(child)) {
    if (child.type.name === "tabMarker") found.push({ node: child, pos: 0 });
  } else child.forEach((block, inner) => block.type.name === "tabMarker" && found!.push({ node: block, pos: 1 + inner }));
  markersByChild.set(child, found);
  return found;
}

export function visualMarkers(doc: ProseMirrorNode): MarkdownMarker[] {
  const markers: MarkdownMarker[] = [];
  doc.forEach((child, offset) => {
    for (const { node, pos: inner } of childMarkers(child)) {
      const { id, name, kind } = node.attrs as { id: string; name: string; kind: MarkerKind };
      const pos = offset + inner;
      markers.push({ id, name, kind, pos, end: pos + node.nodeSize, rangeEnd: doc.content.size });
    }
  });
  markers.forEach((marker, index) => {
    if (index + 1 < markers.length) marker.rangeEnd = markers[index + 1].pos;
  });
  if (markers.length && markers[0].pos > 0) {
    markers.unshift({ id: UNPAGED_PREFIX_ID, name: UNPAGED_NAME, kind: "unpaged", pos: 0, end: 0, rangeEnd: markers[0].pos });
  }
  return markers;
}
