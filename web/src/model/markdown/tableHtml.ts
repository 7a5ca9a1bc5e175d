// The HTML form of a table that a pipe table cannot hold, written on one line.
import type { Mark, Node as ProseMirrorNode } from "@tiptap/pm/model";
import { isAllowedTableHtmlLink } from "./linkSchemes";
import { escapeHtml, markerHtml, type MarkerKind } from "./pageMarkers";

function markTags(mark: Mark): [string, string] | null {
  switch (mark.type.name) {
    case "bold":
      return ["<strong>", "</strong>"];
    case "italic":
      return ["<em>", "</em>"];
    case "strike":
      return ["<s>", "</s>"];
    case "code":
      return ["<code>", "</code>"];
    case "link": {
      const href = String(mark.attrs.href ?? "");
      if (!isAllowedTableHtmlLink(href)) return null;
      const title = mark.attrs.title ? ` title="${escapeHtml(String(mark.attrs.title))}"` : "";
      return [`<a href="${escapeHtml(href)}"${title}>`, "</a>"];
    }
    default:
      throw new Error(`Mark type \`${mark.type.name}\` not supported in tables`);
  }
}

function textHtml(node: ProseMirrorNode): string {
  // The first mark is the outermost.
  return node.marks.reduceRight((inner, mark) => {
    const tags = markTags(mark);
    return tags ? tags[0] + inner + tags[1] : inner;
  }, escapeHtml(node.text ?? ""));
}

function span(value: unknown): number {
  return typeof value === "number" && Number.isInteger(value) && value > 1 ? value : 0;
}

function cellAttributes(node: ProseMirrorNode): string {
  let attributes = "";
  const colspan = span(node.attrs.colspan);
  const rowspan = span(node.attrs.rowspan);
  if (colspan) attributes += ` colspan="${colspan}"`;
  if (rowspan) attributes += ` rowspan="${rowspan}"`;
  if (["left", "center", "right"].includes(node.attrs.align)) attributes += ` style="text-align: ${node.attrs.align}"`;
  return attributes;
}

export function nodeHtml(node: ProseMirrorNode): string {
  const inner = () => {
    let html = "";
    node.forEach((child) => (html += nodeHtml(child)));
    return html;
  };
  switch (node.type.name) {
    case "text":
      return textHtml(node);
    case "table":
      return `<table>${inner()}</table>`;
    case "tableRow":
      return `<tr>${inner()}</tr>`;
    case "tableHeader":
      return `<th${cellAttributes(node)}>${inner()}</th>`;
    case "tableCell":
      return `<td${cellAttributes(node)}>${inner()}</td>`;
    case "paragraph":
      return `<p>${inner()}</p>`;
    case "heading": {
      const level = node.attrs.level;
      const tag = Number.isInteger(level) && level >= 1 && level <= 6 ? `h${level}` : "p";
      return `<${tag}>${inner()}</${tag}>`;
    }
    case "blockquote":
      return `<blockquote>${inner()}</blockquote>`;
    case "bulletList":
      return `<ul>${inner()}</ul>`;
    case "orderedList":
      return node.attrs.start !== 1 && node.attrs.start != null ? `<ol start="${escapeHtml(String(node.attrs.start))}">${inner()}</ol>` : `<ol>${inner()}</ol>`;
    case "listItem":
      return `<li>${inner()}</li>`;
    case "hardBreak":
      return "<br>";
    case "horizontalRule":
      return "<hr>";
    case "codeBlock": {
      const language = node.attrs.language ? ` class="language-${escapeHtml(String(node.attrs.language))}"` : "";
      return `<pre><code${language}>${escapeHtml(node.textContent)}</code></pre>`;
    }
    case "tabMarker":
      return markerHtml(node.attrs.kind as MarkerKind, String(node.attrs.id), String(node.attrs.name));
    default:
      throw new Error(`Node type \`${node.type.name}\` not supported in tables`);
  }
}
