// @vitest-environment node
import { describe, expect, it } from "vitest";
import { detachMarkdownPage, extractMarkdownOutline, insertMarkdownPage, moveRawUnpagedBundle, renameMarkdownPage, reorderMarkdownPages } from "../../../src/model/markdown";

const A = "<!-- @tab:a:Alpha -->";
const B = "<!--  @section:b: Beta  -->";
const U = "<!-- @unpaged:u:Unpaged content -->";

describe("page operations on raw text", () => {
  it("detaches a page and keeps the comment's spacing", () => {
    expect(detachMarkdownPage(`${A}\nx\n${B}\ny`, "b")).toBe(`${A}\nx\n<!--  @unpaged:b: Unpaged content  -->\ny`);
  });

  it("leaves markers in code untouched", () => {
    const text = `${A}\n\`${A}\``;
    expect(renameMarkdownPage(text, "a", "New")).toBe(`<!-- @tab:a:New -->\n\`${A}\``);
  });

  it("renames every marker with the id, keeping its kind", () => {
    expect(renameMarkdownPage(`${U}\n${B}`, "u", "Kept")).toBe(`<!-- @unpaged:u:Kept -->\n${B}`);
  });

  it.each([
    ["an unpaged bundle to the end", `pre\n${A}\na\n${U}\nu\n${B}\nb\n`, "u", Infinity, `pre\n${A}\na\n${B}\nb\n\nu\n`],
    ["the prefix behind the first page", `pre\n${A}\na\n`, "__unpaged-prefix__", `pre\n${A}\na\n`.length, `${A}\na\npre\n`],
    ["the prefix to a target inside it", `pre\n${A}\na\n`, "__unpaged-prefix__", 2, undefined],
    ["a bundle that does not exist", `${A}\na`, "nope", 0, undefined],
    ["a blank prefix", ` \n${A}\na`, "__unpaged-prefix__", 9, undefined],
    ["the prefix behind a last line without a line break", `pre\n\n${A}\n\na`, "__unpaged-prefix__", Infinity, `${A}\n\na\n\npre\n\n`],
    ["a last bundle without a line break in front of a page", `${A}\n\na\n\n${U}\n\nloose`, "u", 0, `\n\nloose\n\n${A}\n\na\n\n`],
  ])("moves %s", (_name, text, id, target, expected) => {
    expect(moveRawUnpagedBundle(text, id, target)).toBe(expected);
  });

  it("reorders pages after the prefix and the unpaged stretches", () => {
    const text = `pre\n${A}\na\n${U}\nu\n${B}\nb`;
    expect(reorderMarkdownPages(text, ["b", "zz"])).toBe(`pre\n${U}\nu\n${B}\nb\n\n${A}\na\n`);
    expect(reorderMarkdownPages(text, ["a", "b"])).toBeUndefined();
    expect(reorderMarkdownPages(`${A}\na`, ["a"])).toBeUndefined();
  });

  it("inserts a page at the start of a text without pages, else at the end", () => {
    expect(insertMarkdownPage("Body", "p1", "Page")).toBe("<!-- @section:p1:Page -->\n\nBody");
    expect(insertMarkdownPage(`${A}\nx\n\n`, "p2", "Two")).toBe(`${A}\nx\n\n<!-- @section:p2:Two -->\n\n`);
  });

  // A name that would end its comment early cut the name and left the rest of the comment in the page as text.
  it.each([
    ["an arrow", "A --> B", "A -> B"],
    ["a longer arrow", "A ---> B", "A -> B"],
    ["a line break", "One\nTwo", "One Two"],
  ])("keeps a page name holding %s inside its marker", (_what, name, shown) => {
    for (const text of [insertMarkdownPage("Body", "p1", name), renameMarkdownPage("<!-- @section:p1:Old -->\n\nBody", "p1", name)]) {
      expect(extractMarkdownOutline(text).markers.map((m) => m.name)).toEqual([shown]);
      expect(text.endsWith("-->\n\nBody")).toBe(true);
    }
  });
});
