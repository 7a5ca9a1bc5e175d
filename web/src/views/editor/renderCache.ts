// How a node or mark is drawn depends only on its attributes for most types,
// and most blocks and marks share one attributes object (the type's
// defaults). The editor's own drawing gathers and merges every extension's
// attributes again for each one, which for a long document was a tenth of
// building its view; the result is kept per attributes object instead.
import type { DOMOutputSpec, Mark, Node as ProseMirrorNode, Schema } from "@tiptap/pm/model";

// Types drawn from their attributes alone (a table, for one, is drawn from its content too).
const NODES = ["paragraph", "heading", "bulletList", "orderedList", "listItem", "blockquote", "codeBlock", "horizontalRule", "hardBreak", "blockGroup"];
const MARKS = ["bold", "italic", "code", "strike"];

function kept<T extends ProseMirrorNode | Mark>(render: (item: T) => DOMOutputSpec): (item: T) => DOMOutputSpec {
  const byAttrs = new WeakMap<object, DOMOutputSpec>();
  return (item) => {
    const cached = byAttrs.get(item.attrs);
    if (cached) return cached;
    const spec = render(item);
    // Only a description is shared: a DOM node can stand in one place only.
    if (Array.isArray(spec)) byAttrs.set(item.attrs, spec);
    return spec;
  };
}

/** Has the schema's node and mark types above draw from kept descriptions. */
export function keepRenderings(schema: Schema): void {
  for (const name of NODES) {
    const spec = schema.nodes[name]?.spec;
    if (spec?.toDOM) spec.toDOM = kept<ProseMirrorNode>(spec.toDOM as (node: ProseMirrorNode) => DOMOutputSpec);
  }
  for (const name of MARKS) {
    const spec = schema.marks[name]?.spec;
    // Marks are drawn inline only in the view; anything else is drawn as before.
    if (spec?.toDOM) {
      const render = spec.toDOM;
      const inline = kept<Mark>((mark) => render(mark, true));
      spec.toDOM = (mark, isInline) => (isInline ? inline(mark) : render(mark, isInline));
    }
  }
}
