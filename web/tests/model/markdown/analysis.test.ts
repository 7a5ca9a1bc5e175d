// @vitest-environment node
import { describe, expect, it } from "vitest";
import { seededRandom, randomTextEdit } from "../../seededRandom";
import { analyzeMarkdownForEditor, extractMarkdownOutline, RAW_EDITING_REASONS, rawEditingCheck, requiresRawEditing } from "../../../src/model/markdown";

describe("raw-editing analysis", () => {
  it.each([
    ["task list", "- [ ] milk", ["task-list"]],
    ["checked task", "* [x] done", ["task-list"]],
    ["image", "![p](a.png)", ["image"]],
    ["reference image", "![p][ref]", ["image"]],
    ["footnote reference", "Text[^1]", ["footnote"]],
    ["reference definition", "[x]: /notes/a.md", ["reference-link"]],
    ["reference link", "see [text][ref]", ["reference-link"]],
    ["tilde fence", "~~~\ncode\n~~~", ["fence"]],
    ["four-backtick fence", "````\ncode\n````", ["fence"]],
    ["unclosed fence", "```\ncode", ["fence"]],
    ["html tag", "a <div class=x>b</div>", ["html"]],
    ["declaration", "<!DOCTYPE html>", ["html"]],
    ["plain comment", "<!-- note -->", ["html-comment"]],
    ["marker with a blank name", "<!-- @tab:a:  -->", ["html-comment"]],
    ["every reason in order", "- [ ] t\n<!-- x --> <br> ![i](p) [^n]\n[r]: /x\n~~~\n", [...RAW_EDITING_REASONS]],
  ])("%s", (_name, text, reasons) => {
    expect(analyzeMarkdownForEditor(text).rawEditingReasons).toEqual(reasons);
    expect(requiresRawEditing(text)).toBe(true);
  });

  it.each([
    ["three-backtick fence with info", "```js\nlet a = '<div>';\n```"],
    ["marker", "<!-- @tab:a:Intro -->\n\nText"],
    ["html inside a code span", "use `<div>` and `<!-- x -->`"],
    ["html inside a fence", "```\n<div>\n```"],
    ["html inside a double-backtick span holding a backtick", "`` a ` <div> `` and ` <b> `"],
    ["html inside a code span that runs across a fence", "`a <i>\n\n```\n<div>\n```\n\nb <b>`\n\n```\n<p>\n```"],
    ["autolink and email", "<https://x.test> <a@b.test>"],
    ["comparison", "a < b > c"],
    ["inline link", "[a](b.md)"],
    ["empty", ""],
  ])("%s stays visual", (_name, text) => {
    expect(analyzeMarkdownForEditor(text).rawEditingReasons).toEqual([]);
  });

  it("treats an unclosed code span as plain text", () => {
    expect(requiresRawEditing("a ` b <div>")).toBe(true);
  });

  // Long prose needs no scan; the answer must still be the scan's wherever the deciding text stands.
  const prose = "Plain words with *emphasis*, `code`, a [link](a.md) and 3 > 2.\n\n".repeat(400);
  const deciding: [string, string, boolean][] = [
    ["task list", "- [ ] milk", true],
    ["checked task", "- [X] done", true],
    ["image", "![p](a.png)", true],
    ["footnote", "Text[^1]", true],
    ["reference definition", "[x]: /notes/a.md", true],
    ["reference link", "see [text][ref]", true],
    ["tilde fence", "~~~\ncode\n~~~", true],
    ["unclosed fence", "```\ncode", true],
    ["html tag", "a <b>c</b>", true],
    ["comment", "<!-- note -->", true],
    ["marker", "<!-- @tab:a:Intro -->", false],
    ["html in a code span", "use `<div>`", false],
    ["closed fence", "```\nx <b> [^1]\n```", false],
    ["brackets that decide nothing", "a [x] b, ^[ and ]: mid-line", false],
    ["comparison", "a < b", false],
  ];
  it.each<[string, string, boolean]>([
    ...deciding.flatMap(([name, text, raw]): [string, string, boolean][] => [
      [`${name} at the start`, `${text}\n\n${prose}`, raw],
      [`${name} at the end`, `${prose}${text}\n`, raw],
    ]),
    ["no deciding text", prose, false],
  ])("%s of a long document", (_name, text, raw) => {
    expect(analyzeMarkdownForEditor(text).rawEditingReasons.length > 0).toBe(raw);
    expect(requiresRawEditing(text)).toBe(raw);
  });
});

describe("outline of raw text", () => {
  it("lists headings outside fences with closing hashes removed", () => {
    const text = "# One #\n```\n# not\n```\n  ## Two\n#no\n###   \n";
    expect(extractMarkdownOutline(text).headings).toEqual([
      { level: 1, text: "One", pos: 0 },
      { level: 2, text: "Two", pos: text.indexOf("## Two") },
    ]);
  });

  it("lists markers with their ranges and the prefix pseudo marker", () => {
    const text = "Intro\n<!-- @tab:a:First -->\nx\n`<!-- @tab:c:Code -->`\n<!-- @unpaged:b:Loose -->\ny";
    const a = text.indexOf("<!-- @tab:a");
    const b = text.indexOf("<!-- @unpaged");
    expect(extractMarkdownOutline(text).markers).toEqual([
      { id: "__unpaged-prefix__", name: "Unpaged content", kind: "unpaged", markerType: "unpaged", pos: 0, end: 0, rangeEnd: a },
      { id: "a", name: "First", kind: "page", markerType: "tab", pos: a, end: a + "<!-- @tab:a:First -->".length, rangeEnd: b },
      { id: "b", name: "Loose", kind: "unpaged", markerType: "unpaged", pos: b, end: b + "<!-- @unpaged:b:Loose -->".length, rangeEnd: text.length },
    ]);
  });

  it("gives no prefix for whitespace in front of the first marker", () => {
    expect(extractMarkdownOutline("  \n\n<!-- @section:a:A -->").markers.map((marker) => marker.id)).toEqual(["a"]);
  });
});

describe("the raw-editing check of a text typed a little at a time", () => {
  const plain = Array.from({ length: 2000 }, (_, index) => `Paragraph ${index} with plain words.`).join("\n\n");
  const at = plain.indexOf("Paragraph 1000");
  const typed = (insert: string, cut = 0) => `${plain.slice(0, at)}${insert}${plain.slice(at + cut)}`;

  it.each([
    ["a plain letter", typed("x")],
    ["an HTML tag", typed("<div>x</div>\n\n")],
    ["a task box", typed("- [ ] task\n\n")],
    ["a footnote", typed("Note[^1] ")],
    ["a fence", typed("```js\nx\n```\n\n")],
    ["a page marker", typed("<!-- @tab:p1:Page -->\n\n")],
  ])("agrees with the whole check after %s", (_name, text) => {
    const check = rawEditingCheck();
    expect(check(plain)).toBe(false);
    expect(check(text)).toBe(requiresRawEditing(text));
    // And back to the plain text.
    expect(check(plain)).toBe(false);
  });

  // Half of a hint already there, the other half typed or joined to it.
  it.each([
    ["a caret typed after a bracket", typed("[Note] x"), typed("[^Note] x")],
    ["a bracket typed before a caret", typed("^1] x"), typed("[^1] x")],
    ["a deletion joining an exclamation mark and a bracket", typed("!x[image](a.png)"), typed("![image](a.png)")],
    ["a third backtick typed", typed("``\nx\n``\n\n"), typed("```\nx\n``\n\n")],
  ])("finds a hint made across the changed stretch's edge: %s", (_name, half, whole) => {
    const check = rawEditingCheck();
    expect(check(half)).toBe(requiresRawEditing(half));
    expect(check(whole)).toBe(requiresRawEditing(whole));
    expect(requiresRawEditing(whole)).toBe(true);
  });

  it("agrees with the whole check through a run of edits, hints made and taken away", () => {
    const check = rawEditingCheck();
    let text = plain;
    const edits = [(t: string) => t.replace("Paragraph 5 ", "Paragraph 5 !"), (t: string) => t.replace("5 !", "5 !["), (t: string) => t.replace("5 ![", "5 "), (t: string) => `${t}\n\n| a | b |\n| - | - |`, (t: string) => t.replace("Paragraph 7 ", "Paragraph 7 ]"), (t: string) => t.replace("7 ]", "7 ]:")];
    for (const edit of edits) {
      text = edit(text);
      expect(check(text), text.slice(0, 80)).toBe(requiresRawEditing(text));
    }
  });

  // Pieces of every hint typed and deleted at random places, hints made
  // across the changed stretch's edges and taken apart again.
  it.each([1, 2, 3, 4])("agrees with the whole check through random edits (seed %i)", (seed) => {
    const rand = seededRandom(seed);
    const pieces = ["<", "!", "[", "]", "^", ":", "`", "~", " ", "x", "X", "\n", "😀", "\ud83d", "div>", "para"];
    const check = rawEditingCheck();
    let text = "Some plain text\n\nwith a second paragraph";
    for (let step = 0; step < 400; step++) {
      text = randomTextEdit(rand, text, pieces);
      expect(check(text), JSON.stringify(text)).toBe(requiresRawEditing(text));
      // A text with hints is taken back to plain now and then, so the narrow check runs often.
      if (text.length > 200 || rand() < 0.05) text = text.replace(/[<!\[\]^:`~]/g, "");
    }
  });
});
