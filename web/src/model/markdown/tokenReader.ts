// Builds the visual document straight from markdown-it's tokens, without the
// HTML text and detached DOM in between. It gives exactly the document the
// HTML route gives (the same whitespace folding, marks and defaults); any
// token it does not know (raw HTML, images, links with titles…) makes it
// answer null, and the caller takes the HTML route instead.
import { Fragment, Mark, type Node as ProseMirrorNode, type Schema } from "@tiptap/pm/model";
import type MarkdownIt from "markdown-it";
import { isAllowedLinkAddress } from "./linkSchemes";

type Token = ReturnType<MarkdownIt["parse"]>[number];

class NotCovered extends Error {}

// The tab-marker element that the reader puts in place of a marker comment.
const MARKER_DIV = /^<div data-tab-marker="" data-id="([^"]*)" data-name="([^"]*)" data-kind="(page|unpaged)"><\/div>\n?$/;
const ALIGNMENT = /^text-align:(left|center|right)$/;
const WHITESPACE = /[ \t\r\n\u000c]+/g;
const LEADING_SPACE = /^[ \t\r\n\u000c]/;
const TRAILING_SPACE = /[ \t\r\n\u000c]+$/;

function unescapeAttribute(value: string): string {
  return value.replace(/&(amp|quot|lt|gt);/g, (_entity, name: string) => ({ amp: "&", quot: '"', lt: "<", gt: ">" })[name]!);
}

/** Inline content as the DOM route sees it: text runs split only at tags. */
class InlineBuilder {
  private nodes: ProseMirrorNode[] = [];
  private pending = "";
  private afterBreak = false;
  // Open marks in document order; null for a link the editor refuses, which stays plain text.
  private marks: (Mark | null)[] = [];

  constructor(private readonly schema: Schema) {}

  private flush(): void {
    if (!this.pending) return;
    let value = this.pending.replace(WHITESPACE, " ");
    if (LEADING_SPACE.test(value)) {
      const before = this.nodes[this.nodes.length - 1];
      if (!before || this.afterBreak || (before.isText && TRAILING_SPACE.test(before.text!))) value = value.slice(1);
    }
    this.pending = "";
    this.afterBreak = false;
    if (value) this.nodes.push(this.schema.text(value, this.openMarks()));
  }

  private openMarks(): readonly Mark[] {
    return this.marks.reduce<readonly Mark[]>((set, mark) => (mark ? mark.addToSet(set) : set), Mark.none);
  }

  add(children: Token[]): void {
    for (const token of children) {
      switch (token.type) {
        case "text":
          this.pending += token.content;
          break;
        case "softbreak":
          this.pending += "\n";
          break;
        case "hardbreak":
          this.flush();
          this.nodes.push(this.schema.nodes.hardBreak.create(null, null, this.openMarks()));
          // The renderer writes a line feed after the break, in the next text run.
          this.pending = "\n";
          this.afterBreak = true;
          break;
        case "code_inline":
          this.flush();
          this.marks.push(this.schema.marks.code.create());
          this.pending = token.content;
          this.flush();
          this.marks.pop();
          break;
        case "strong_open":
        case "em_open":
        case "s_open":
          this.flush();
          this.marks.push(this.schema.marks[{ strong_open: "bold", em_open: "italic", s_open: "strike" }[token.type]!].create());
          break;
        case "link_open": {
          this.flush();
          const href = token.attrGet("href");
          if (token.attrGet("title") !== null) throw new NotCovered();
          this.marks.push(href && isAllowedLinkAddress(href) ? this.schema.marks.link.create({ href }) : null);
          break;
        }
        case "strong_close":
        case "em_close":
        case "s_close":
        case "link_close":
          this.flush();
          this.marks.pop();
          break;
        default:
          throw new NotCovered();
      }
    }
  }

  /** The block's content, its trailing whitespace dropped as a finished block's is. */
  finish(): ProseMirrorNode[] {
    this.flush();
    const last = this.nodes[this.nodes.length - 1];
    const trailing = last?.isText ? TRAILING_SPACE.exec(last.text!) : null;
    if (trailing) {
      if (trailing[0].length === last.text!.length) this.nodes.pop();
      else this.nodes[this.nodes.length - 1] = this.schema.text(last.text!.slice(0, -trailing[0].length), last.marks);
    }
    return this.nodes;
  }
}

interface Open {
  name: string;
  attrs: Record<string, unknown> | null;
  content: ProseMirrorNode[];
}

const BLOCKS: Record<string, string> = {
  paragraph_open: "paragraph",
  heading_open: "heading",
  blockquote_open: "blockquote",
  bullet_list_open: "bulletList",
  ordered_list_open: "orderedList",
  list_item_open: "listItem",
  table_open: "table",
  tr_open: "tableRow",
  th_open: "tableHeader",
  td_open: "tableCell",
};

function blockAttrs(token: Token): Record<string, unknown> | null {
  switch (token.type) {
    case "heading_open":
      return { level: Number(token.tag.slice(1)) };
    case "ordered_list_open": {
      const start = token.attrGet("start");
      return { start: start === null ? 1 : Number.parseInt(start, 10) };
    }
    case "th_open":
    case "td_open": {
      const style = token.attrGet("style");
      const align = style === null ? null : ALIGNMENT.exec(style);
      if (style !== null && !align) throw new NotCovered();
      return { align: align ? align[1] : null };
    }
    default:
      return null;
  }
}

function close(schema: Schema, open: Open): ProseMirrorNode {
  const type = schema.nodes[open.name];
  const content = Fragment.fromArray(open.content);
  if (type.validContent(content)) return type.create(open.attrs, content);
  // An empty list item or cell gets the empty paragraph the HTML route fills in.
  const filled = content.size === 0 ? type.createAndFill(open.attrs) : null;
  if (!filled) throw new NotCovered();
  return filled;
}

function build(tokens: Token[], schema: Schema): ProseMirrorNode {
  const stack: Open[] = [{ name: "doc", attrs: null, content: [] }];
  const top = () => stack[stack.length - 1];
  for (const token of tokens) {
    const name = BLOCKS[token.type];
    if (name) {
      stack.push({ name, attrs: blockAttrs(token), content: [] });
      continue;
    }
    switch (token.type) {
      case "paragraph_close":
      case "heading_close":
      case "blockquote_close":
      case "bullet_list_close":
      case "ordered_list_close":
      case "list_item_close":
      case "table_close":
      case "tr_close":
      case "th_close":
      case "td_close": {
        const done = stack.pop()!;
        top().content.push(close(schema, done));
        break;
      }
      case "thead_open":
      case "thead_close":
      case "tbody_open":
      case "tbody_close":
        break;
      case "inline": {
        const inline = new InlineBuilder(schema);
        inline.add(token.children ?? []);
        const nodes = inline.finish();
        // Cell text stands in a paragraph of its own, as the HTML route wraps it.
        if (top().name === "tableHeader" || top().name === "tableCell") top().content.push(schema.nodes.paragraph.create(null, nodes));
        else top().content.push(...nodes);
        break;
      }
      case "fence":
      case "code_block": {
        const code = token.content.replace(/\n$/, "");
        const language = token.type === "fence" ? languageOf(token.info) : null;
        top().content.push(schema.nodes.codeBlock.create({ language }, code ? schema.text(code) : null));
        break;
      }
      case "hr":
        top().content.push(schema.nodes.horizontalRule.create());
        break;
      case "html_block": {
        const marker = MARKER_DIV.exec(token.content);
        if (!marker) throw new NotCovered();
        top().content.push(schema.nodes.tabMarker.create({ id: unescapeAttribute(marker[1]), name: unescapeAttribute(marker[2]), kind: marker[3] }));
        break;
      }
      default:
        throw new NotCovered();
    }
  }
  if (stack.length !== 1) throw new NotCovered();
  return close(schema, stack[0]);
}

// The first word of a fence's info string, as the renderer writes it into the
// code element's class; a word that would not survive as one class is left
// to the HTML route.
function languageOf(info: string): string | null {
  const word = info.trim().split(/\s+/)[0] ?? "";
  if (!word) return null;
  if (/[&\\"<>]/.test(word)) throw new NotCovered();
  return word;
}

/** The document for markdown-it's tokens, or null when only the HTML route can read them. */
export function documentFromTokens(tokens: Token[], schema: Schema): ProseMirrorNode | null {
  try {
    return build(tokens, schema);
  } catch (error) {
    if (error instanceof NotCovered) return null;
    throw error;
  }
}
