import { describe, expect, it } from "vitest";
import { documentFromTokens, markdownTokens, markdownToHtml, parseInertHtml, parseMarkdown } from "../../../src/model/markdown";
import { schema } from "./fixtures";

const throughHtml = (text: string) => parseInertHtml(markdownToHtml(text), schema);

// Documents the token route builds itself: each must equal the HTML route's document.
const COVERED: [string, string][] = [
  ["paragraphs and soft breaks", "one\ntwo\n\nthree"],
  ["headings of every level and an empty one", "# a\n## b\n### c\n#### d\n##### e\n###### f\n\n#"],
  ["setext heading", "Title\n====="],
  ["nested marks", "*a **b** c* and **x *y* z** ~~s *t*~~"],
  ["code span inside bold and a link", "**a `c` b** [`x`](https://x.test)"],
  ["spaces folded in text and code", "a\u00a0b `  two  spaces  `  c&#32;d"],
  ["entities and escapes", "&amp; &lt;tag&gt; &copy; \\* \\_x\\_ &#9;tab"],
  ["hard breaks, plain and inside marks", "one  \ntwo\\\nthree *x  \ny* **a\\\n**"],
  ["bare address and autolink", "see https://x.test/a and <mailto:a@x.test> and <https://y.test>"],
  ["refused link stays text", "[keep](vbscript:x) [also](javascript:alert(1))"],
  ["contact link", "[Ada](addressbook://ab:12-x)"],
  ["tight and loose lists", "- a\n- b\n\n1. x\n\n2. y\n\n3) z"],
  ["ordered lists from 0 and 7", "0. a\n1. b\n\n7. c"],
  ["nested lists", "- a\n  - b\n    1. c\n- d\n\n  para in item"],
  ["empty list items", "-\n- x\n-"],
  ["block quotes with lists", "> q\n> - a\n>\n> > deeper"],
  ["fences and indented code", "```js\nlet x = 1;\n```\n\n~~~\n~~~\n\n    indented\n    code\n\n```py title\nx\n\n```"],
  ["horizontal rules", "a\n\n***\n\n---\n\n___"],
  ["tables with alignment and empty cells", "| A | B | C |\n| :--- | :---: | ---: |\n| 1 | | **3** |\n| x |"],
  ["page markers", "<!-- @tab:a:Intro -->\n\nText\n\n<!--@unpaged:u1:  Loose  -->\n\n<!-- @section:b&c:\"<x>\" -->"],
  ["marker inside code stays text", "Use `<!-- @tab:a:Intro -->` here\n\n```\n<!-- @tab:b:X -->\n```"],
  ["marks inside and around links", "[**b** *i* c](https://x.test) **[x](https://y.test) y**"],
  ["line ends of every kind and tabs", "a\r\nb\rc\n\n\tcode\n\n- x\r\n- y\t"],
  ["trailing spaces and breaks at a block's end", "a *b* \n\nc  \n\n*d*\\"],
  ["front matter", "---\ntitle: x\ntags: [a, b]\n---\n\nBody"],
  ["task list items", "- [ ] open\n- [x] done"],
];

// Documents only the HTML route can read.
const NOT_COVERED: [string, string][] = [
  ["raw HTML block", "<div>x</div>"],
  ["inline HTML", "a <b>bold</b>"],
  ["image", "![alt](x.png)"],
  ["link with a title", '[t](http://x.test/a "T")'],
  ["marker followed by text in the same HTML block", "<!-- @tab:a:Intro -->\nText"],
  ["list item opening with a heading or code", "- # h\n- ```\n  code\n  ```"],
  ["fence info with an escape", "```a\\&b\nx\n```"],
];

describe("building the document from tokens", () => {
  it.each(COVERED)("%s", (_name, text) => {
    const built = documentFromTokens(markdownTokens(text), schema);
    const reference = throughHtml(text);
    expect(built?.toJSON()).toEqual(reference.toJSON());
    expect(built!.eq(reference)).toBe(true);
  });

  it.each(NOT_COVERED)("%s is left to the HTML route", (_name, text) => {
    expect(documentFromTokens(markdownTokens(text), schema)).toBeNull();
    expect(parseMarkdown(text, schema).eq(throughHtml(text))).toBe(true);
  });

  it("builds the cases joined into one document as the HTML route does", () => {
    const text = COVERED.map(([, block]) => `${block}\n\n## After`).join("\n\n");
    expect(documentFromTokens(markdownTokens(text), schema)!.eq(throughHtml(text))).toBe(true);
  });
});
