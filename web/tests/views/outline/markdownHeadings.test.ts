// @vitest-environment node
import { describe, expect, it } from "vitest";
import { markdownHeadings } from "../../../src/views/outline";

const read = (text: string) => markdownHeadings(text).map(({ level, text: heading }) => [level, heading]);

describe("markdownHeadings", () => {
  it.each([
    ["ATX levels and closing runs", "# One\n## Two ##\n   ###### Six\n####### Seven", [[1, "One"], [2, "Two"], [6, "Six"]]],
    ["a hash without a space is not a heading", "#tag\n# Title#", [[1, "Title#"]]],
    ["an empty ATX heading", "#\n## ##", [[1, ""], [2, ""]]],
    ["four spaces are code, not a heading", "    # Code", []],
    ["setext under a plain line", "Title\n=====\nSub\n---", [[1, "Title"], [2, "Sub"]]],
    ["setext needs a plain line above", "\n---\n- item\n---\n> quote\n===\n1. one\n---\n| a |\n---\n<!-- c -->\n===", []],
    ["emphasis or a bullet sign without a space still starts a plain line", "**Summary**\n---\n*Note*\n===\n+1 votes\n---", [[2, "Summary"], [1, "Note"], [2, "+1 votes"]]],
    ["a rule under a heading is not an underline", "# H\n---", [[1, "H"]]],
    ["headings in fenced blocks are skipped", "```\n# no\n```\n# yes", [[1, "yes"]]],
    ["a four-backtick fence is not closed by three", "````\n```\n# no\n````\n# yes", [[1, "yes"]]],
    ["a tilde fence is not closed by backticks", "~~~\n```\n# no\n~~~\n# yes", [[1, "yes"]]],
    ["a setext line right after a fence closes is not an underline", "```\ncode\n```\n---", []],
    ["links, images and emphasis are reduced", "# See [the **docs**](http://x) and ![logo](a.png) `code` ~~old~~ _it_", [[1, "See the docs and logo code old it"]]],
    ["CRLF line ends", "# One\r\nTwo\r\n---\r\n", [[1, "One"], [2, "Two"]]],
  ])("%s", (_, text, expected) => {
    expect(read(text)).toEqual(expected);
  });

  it("numbers the headings in order", () => {
    expect(markdownHeadings("# A\ntext\n## B\nC\n=").map((heading) => heading.index)).toEqual([0, 1, 2]);
  });
});
