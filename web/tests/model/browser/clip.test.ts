import { describe, expect, it } from "vitest";
import { appendClip, clipTitle, pageMarkdownLink } from "../../../src/model/browser/clip";

describe("clipped page links", () => {
  it.each([
    ["Plain", "https://example.com/a", "[Plain](https://example.com/a)"],
    ["  Many \n  spaces\t", "https://example.com/", "[Many spaces](https://example.com/)"],
    ["[Draft] a\\b", "https://example.com/", "[\\[Draft\\] a\\\\b](https://example.com/)"],
    ["Wiki", "https://en.example.org/wiki/A_(b) c", "[Wiki](https://en.example.org/wiki/A_%28b%29%20c)"],
    ["", "https://example.com/x y", "<https://example.com/x y>"],
    ["   ", "https://example.com/", "<https://example.com/>"],
  ])("%j at %s", (title, url, link) => {
    expect(pageMarkdownLink(title, url)).toBe(link);
  });

  it("collapses white space in a clipped title", () => {
    expect(clipTitle("  one\n\n two\tthree  ")).toBe("one two three");
  });
});

describe("a clip appended to a document", () => {
  const page = { url: "https://example.com/p", title: "Page" };
  it.each([
    ["a body followed by a quote", "# Notes\n\nText.\n\n\n", "First line\n  second  \n\nNext para\r\n", "# Notes\n\nText.\n\n> First line\n> second\n>\n> Next para\n\n— [Page](https://example.com/p)\n"],
    ["an empty body", "  \n", "Only", "> Only\n\n— [Page](https://example.com/p)\n"],
    ["blank lines inside and around", "Body", "\n\n  a  \n\n\n\n b \n\n", "Body\n\n> a\n>\n> b\n\n— [Page](https://example.com/p)\n"],
  ])("%s", (_, body, text, expected) => {
    expect(appendClip(body, { ...page, text })).toBe(expected);
  });

  it.each([[""], ["   \n\t\n  "]])("leaves the body alone for a clip of only white space (%j)", (text) => {
    expect(appendClip("Body  \n", { ...page, text })).toBe("Body  \n");
  });
});
