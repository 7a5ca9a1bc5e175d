// The outline of the visual document: headings and top-level page markers.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { UNPAGED_NAME, UNPAGED_PREFIX_ID, type MarkdownHeading, type MarkdownMarker, type MarkerKind } from "../../model/markdown";

export function visualHeadings(doc: ProseMirrorNode): MarkdownHeading[] {
  const headings: MarkdownHeading[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === "heading") headings.push({ level: Number(node.attrs.level) || 1, text: node.textContent, pos });
    return !node.isTextblock;
  });
  return headings;
}

export function visualMarkers(doc: ProseMirrorNode): MarkdownMarker[] {
  const markers: MarkdownMarker[] = [];
  doc.forEach((node, pos) => {
    if (node.type.name !== "tabMarker") return;
    const { id, name, kind } = node.attrs as { id: string; name: string; kind: MarkerKind };
    markers.push({ id, name, kind, pos, end: pos + node.nodeSize, rangeEnd: doc.content.size });
  });
  markers.forEach((marker, index) => {
    if (index + 1 < markers.length) marker.rangeEnd = markers[index + 1].pos;
  });
  if (markers.length && markers[0].pos > 0) {
    markers.unshift({ id: UNPAGED_PREFIX_ID, name: UNPAGED_NAME, kind: "unpaged", pos: 0, end: 0, rangeEnd: markers[0].pos });
  }
  return markers;
}
