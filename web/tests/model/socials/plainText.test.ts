import { describe, expect, it } from "vitest";
import { markdownToPlainText } from "../../../src/model/socials/plainText";

describe("Markdown as caption text", () => {
  it.each([
    ["front matter and comments go", "---\ntitle: x\n---\nHello <!-- note -->world", "Hello world"],
    ["a comment over several lines goes", "Before\n<!--\nhidden\n-->\nAfter", "Before\n\nAfter"],
    ["a heading stands apart", "Intro\n## Big *news* ##\nBody", "Intro\n\nBig news\n\nBody"],
    ["bullets and tasks", "- one\n* two\n- [ ] todo\n- [x] done", "• one\n• two\n\u2610 todo\n\u2611 done"],
    ["ordered items renumber from the first", "3. a\n3. b\n1. c", "3. a\n4. b\n5. c"],
    ["a new list starts its own count", "1. a\n1. b\n\nText\n\n5. c\n5. d", "1. a\n2. b\n\nText\n\n5. c\n6. d"],
    ["indentation kept, tabs as four spaces", "- top\n\t- inner", "• top\n    • inner"],
    ["blockquotes lose their markers", "> quoted\n> > deeper", "quoted\ndeeper"],
    ["thematic breaks become empty lines", "a\n***\nb", "a\n\nb"],
    ["links with their address", "See [the docs](https://example.com/docs) now", "See the docs (https://example.com/docs) now"],
    ["a link whose text is its address", "[https://example.com](https://example.com/)", "https://example.com/"],
    ["a link without text", "[](https://example.com)", "https://example.com"],
    ["a link without address", "[label]()", "label"],
    ["autolinks and images", "Go <https://velmar.app> ![logo](logo.png)", "Go https://velmar.app"],
    ["bold, italic, strike and code keep their text", "**bold** _it_ ~~gone~~ `a*b*`", "bold it gone a*b*"],
    ["HTML tags and escapes", "<b>x</b> \\*not italic\\* end\\", "x *not italic* end"],
    ["an escaped backslash at the end stays", "ends with \\\\", "ends with \\"],
    ["fenced code kept as written", "Look:\n```js\nconst a = **b**;\n```\nDone", "Look:\nconst a = **b**;\nDone"],
    ["a comment inside code stays", "~~~\n<!-- kept -->\n~~~", "<!-- kept -->"],
    ["blank runs shrink and trailing spaces go", "a   \n\n\n\n b  ", "a\n\n b"],
  ])("%s", (_, markdown, text) => {
    expect(markdownToPlainText(markdown)).toBe(text);
  });
});
