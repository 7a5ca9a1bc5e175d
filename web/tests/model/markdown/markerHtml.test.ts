import { describe, expect, it, vi } from "vitest";
import * as analysis from "../../../src/model/markdown/analysis";
import { markerHtml } from "../../../src/model/markdown/pageMarkers";
import { withMarkerHtml } from "../../../src/model/markdown/reader";

vi.mock("../../../src/model/markdown/analysis", async (actual) => {
  const module = await actual<typeof analysis>();
  return { ...module, findProtectedRanges: vi.fn(module.findProtectedRanges) };
});

const page = markerHtml("page", "a", "Intro");

describe("page markers in their HTML form before reading", () => {
  it.each([
    ["a text without markers, unchanged and never searched for code", "Text with `code` and <!-- a comment -->\n\n```\nfence\n```", false, "Text with `code` and <!-- a comment -->\n\n```\nfence\n```"],
    ["a marker in the text", "Before\n\n<!-- @tab:a:Intro -->\n\nAfter", true, `Before\n\n${page}\n\nAfter`],
    ["a marker in a code span, kept", "Code `<!-- @tab:a:Intro -->` here", true, "Code `<!-- @tab:a:Intro -->` here"],
    ["a marker in a fence, kept, beside one outside", "```\n<!-- @tab:a:Intro -->\n```\n\n<!-- @tab:a:Intro -->", true, `\`\`\`\n<!-- @tab:a:Intro -->\n\`\`\`\n\n${page}`],
  ])("%s", (_name, text, searched, expected) => {
    vi.mocked(analysis.findProtectedRanges).mockClear();
    expect(withMarkerHtml(text)).toBe(expected);
    expect(vi.mocked(analysis.findProtectedRanges).mock.calls.length).toBe(searched ? 1 : 0);
  });
});
