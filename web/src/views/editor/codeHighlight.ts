// Syntax colouring of code blocks, as decorations over the code text.
import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import bash from "highlight.js/lib/languages/bash";
import css from "highlight.js/lib/languages/css";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import markdown from "highlight.js/lib/languages/markdown";
import python from "highlight.js/lib/languages/python";
import rust from "highlight.js/lib/languages/rust";
import typescript from "highlight.js/lib/languages/typescript";
import xml from "highlight.js/lib/languages/xml";
import { createLowlight } from "lowlight";
import { redrawChanged } from "./changedBlocks";

const lowlight = createLowlight({ bash, css, javascript, json, markdown, python, rust, typescript, xml });

interface Span {
  from: number;
  to: number;
  className: string;
}

interface HastNode {
  type: string;
  value?: string;
  properties?: { className?: unknown };
  children?: HastNode[];
}

function flatten(nodes: HastNode[], classes: string[], offset: { at: number }, spans: Span[]) {
  for (const node of nodes) {
    if (node.type === "text") {
      const length = node.value?.length ?? 0;
      if (classes.length && length) spans.push({ from: offset.at, to: offset.at + length, className: classes.join(" ") });
      offset.at += length;
    } else if (node.children) {
      const own = Array.isArray(node.properties?.className) ? (node.properties.className as string[]) : [];
      flatten(node.children, [...classes, ...own], offset, spans);
    }
  }
}

// Unchanged code blocks keep their node identity, so their spans are reused.
const spansByBlock = new WeakMap<ProseMirrorNode, Span[]>();

export function codeSpans(block: ProseMirrorNode): Span[] {
  const cached = spansByBlock.get(block);
  if (cached) return cached;
  const language = String(block.attrs.language ?? "");
  const spans: Span[] = [];
  if (language && lowlight.registered(language)) {
    flatten(lowlight.highlight(language, block.textContent).children as HastNode[], [], { at: 0 }, spans);
  }
  spansByBlock.set(block, spans);
  return spans;
}

/** The colouring of the code blocks between two positions. */
function decorations(doc: ProseMirrorNode, from: number, to: number): Decoration[] {
  const found: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name !== "codeBlock") return !node.isTextblock;
    for (const span of codeSpans(node)) found.push(Decoration.inline(pos + 1 + span.from, pos + 1 + span.to, { class: span.className }));
    return false;
  });
  return found;
}

export const CodeHighlight = Extension.create({
  name: "codeHighlight",
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: new PluginKey("codeHighlight"),
        state: {
          init: (_, state) => DecorationSet.create(state.doc, decorations(state.doc, 0, state.doc.content.size)),
          apply: (tr, previous) => redrawChanged(previous, tr, decorations),
        },
        props: {
          decorations(state) {
            return this.getState(state);
          },
        },
      }),
    ];
  },
});
