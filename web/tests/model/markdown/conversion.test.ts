import { describe, expect, it } from "vitest";
import { writeMarkdown } from "../../../src/model/markdown";
import { doc, p, read, ROUND_TRIPS, roundTrip, schema, table, td, text, th, tr } from "./fixtures";

describe("reading and writing Markdown", () => {
  it.each(ROUND_TRIPS)("%s", (_name, input, expected) => {
    expect(roundTrip(input)).toBe(expected);
  });

  it("reads an empty text as one empty paragraph", () => {
    expect(read("").toJSON()).toEqual({ type: "doc", content: [{ type: "paragraph" }] });
  });

  it("reads a page marker as a tabMarker node with trimmed attributes", () => {
    expect(read("<!-- @tab: a : My page -->").firstChild!.toJSON()).toEqual({ type: "tabMarker", attrs: { id: "a", name: "My page", kind: "page" } });
  });

  it("writes a code block holding a fence line with a longer fence", () => {
    const block = schema.nodes.codeBlock.create({ language: "md" }, schema.text("```\ncode\n```"));
    expect(writeMarkdown(doc(block))).toBe("````md\n```\ncode\n```\n````");
  });
});

describe("text that would read back differently unless escaped", () => {
  const n = schema.nodes;
  it.each([
    ["a heading ending in a hash after a space", doc(n.heading.create({ level: 2 }, text("Issue #"))), "## Issue \\#"],
    ["a heading of hashes only", doc(n.heading.create({ level: 1 }, text("##"))), "# \\##"],
    ["a number and parenthesis at a block's start", doc(p(text("1) first"))), "1\\) first"],
    ["an entity typed as text", doc(p(text("write &amp; and &#169; here"))), "write \\&amp; and \\&#169; here"],
    ["a code span with a space at each end", doc(p(text("run"), text(" x ", ["code"]), text("now"))), "run`  x  `now"],
  ])("%s", (_name, node, written) => {
    const markdown = writeMarkdown(node);
    expect(markdown).toBe(written);
    expect(read(markdown).eq(node)).toBe(true);
  });

  it.each([
    ["a heading with a hash inside a word", "## C# notes"],
    ["a plain ampersand", "salt & pepper, AT&T"],
    ["a number and parenthesis inside a line", "see step 1) first"],
  ])("leaves %s as it is", (_name, markdown) => {
    expect(roundTrip(markdown)).toBe(markdown);
  });
});

describe("tables", () => {
  const header = (a = "h1", b = "h2", align: string | null = null) => tr(th(p(text(a)), { align }), th(p(text(b))));

  it("writes a simple table as a pipe table with alignment and escapes", () => {
    const written = writeMarkdown(doc(table(header("A", "B", "center"), tr(td(p(text("a|b")), { align: "center" }), td(p(text(" x ", ["code"])))))));
    expect(written).toBe("| A | B |\n| :---: | --- |\n| a\\|b | `  x  ` |");
  });

  it("reads a pipe table back with its alignment", () => {
    const input = "| A | B |\n| :--- | ---: |\n| 1 | 2 |";
    expect(roundTrip(input)).toBe("| A | B |\n| :--- | ---: |\n| 1 | 2 |");
  });

  it.each([
    ["a short row", table(header(), tr(td(p(text("only")))))],
    ["a cell with two paragraphs", table(header(), tr(td([p(text("x")), p(text("y"))]), td(p(text("z")))))],
    ["a spanning cell", table(header(), tr(td(p(text("wide")), { colspan: 2 })))],
    ["a header cell in the body", table(header(), tr(th(p(text("x"))), td(p(text("y")))))],
    ["alignment differing from the header", table(header(), tr(td(p(text("x")), { align: "right" }), td(p(text("y")))))],
  ])("writes a table with %s as one line of HTML", (_name, node) => {
    const written = writeMarkdown(doc(node));
    expect(written).toMatch(/^<table><tr><th><p>h1<\/p><\/th><th><p>h2<\/p><\/th><\/tr>.*<\/table>$/);
    expect(written).not.toContain("\n");
  });

  it("writes the HTML form's cells, spans, marks and escapes", () => {
    const body = tr(
      td(p(text("<b>&\"", ["bold", "italic"])), { colspan: 2, align: "center" }),
    );
    expect(writeMarkdown(doc(table(header(), body)))).toBe(
      '<table><tr><th><p>h1</p></th><th><p>h2</p></th></tr><tr><td colspan="2" style="text-align: center"><p><strong><em>&lt;b&gt;&amp;&quot;</em></strong></p></td></tr></table>',
    );
  });

  it.each([
    ["addressbook://x1", "<td><p>Ada</p></td>"],
    ["javascript:alert(1)", "<td><p>Ada</p></td>"],
    ["https://x.test", '<td><p><a href="https://x.test">Ada</a></p></td>'],
    ["notes/a.md", '<td><p><a href="notes/a.md">Ada</a></p></td>'],
  ])("keeps a link to %s in the HTML form only when its scheme is allowed", (href, cell) => {
    const link = text("Ada", ["link"], { href });
    const written = writeMarkdown(doc(table(header(), tr(td([p(link), p(text("second"))]), td(p(text("z")))))));
    expect(written).toContain(cell.replace("</p></td>", "</p><p>second</p></td>"));
  });

  it("keeps a contact link in a pipe table", () => {
    const written = writeMarkdown(doc(table(header(), tr(td(p(text("Ada", ["link"], { href: "addressbook://x1" }))), td(p(text("z")))))));
    expect(written).toContain("[Ada](addressbook://x1)");
  });

  it("writes a copied row or cell inside a table", () => {
    const row = tr(td(p(text("a"))), td(p(text("b"))));
    expect(writeMarkdown(doc(row))).toBe("<table><tr><td><p>a</p></td><td><p>b</p></td></tr></table>");
    expect(writeMarkdown(doc(th(p(text("h")))))).toBe("<table><tr><th><p>h</p></th></tr></table>");
  });
});
