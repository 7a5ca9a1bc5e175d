import { describe, expect, it } from "vitest";
import { pagePlatform, splitPages } from "../../../src/model/socials/pages";
import { captionLength, meterState } from "../../../src/model/socials/characterCount";
import { socialPlatform } from "../../../src/model/documents/socialPlatforms";

describe("pages of a post", () => {
  it.each([
    ["no markers: all shared", "Just text.\n", { shared: "Just text.", pages: [] }],
    [
      "a tab page after the shared text",
      "For everyone.\n<!-- @tab:t1:Instagram -->\nFor Instagram.\n",
      { shared: "For everyone.", pages: [{ name: "Instagram", text: "\nFor Instagram.\n" }] },
    ],
    [
      "text after an unpaged marker is shared again",
      "Start.\n<!-- @section:s1:X -->\nX only.\n<!--\t@unpaged:u1:Rest\t-->\nShared end.",
      { shared: "Start.\n\nShared end.", pages: [{ name: "X", text: "\nX only.\n" }] },
    ],
    [
      "a marker inside fenced code is text",
      "```\n<!-- @tab:t1:Instagram -->\n```\nAfter.",
      { shared: "```\n<!-- @tab:t1:Instagram -->\n```\nAfter.", pages: [] },
    ],
    ["a marker in a code span is text", "Write `<!-- @tab:t1:X -->` to split.", { shared: "Write `<!-- @tab:t1:X -->` to split.", pages: [] }],
    ["a marker with a blank name is text", "A <!-- @tab:t1:  --> B", { shared: "A <!-- @tab:t1:  --> B", pages: [] }],
  ])("%s", (_, body, expected) => {
    expect(splitPages(body)).toEqual(expected);
  });

  it.each([
    ["Instagram", "instagram"],
    ["insta", "instagram"],
    ["Google Business", "googlebusiness"],
    ["X (Twitter)", undefined],
    ["tweet", "twitter"],
    ["Notes", undefined],
  ])("the page %s names %s", (name, platform) => {
    expect(pagePlatform(name)).toBe(platform);
  });
});

describe("caption length", () => {
  it.each([
    ["X counts every address as 23", `${"a".repeat(249)} https://example.com/a/very/long/path/indeed`, "twitter", 273],
    ["X counts a character beyond the plane as 2", "hi 🎉", "twitter", 5],
    ["Instagram counts characters as they are", "hi 🎉 https://example.com", "instagram", 24],
  ])("%s", (_, text, platform, length) => {
    expect(captionLength(text, socialPlatform(platform))).toBe(length);
  });

  it.each([
    [0, 280, "ok"],
    [251, 280, "ok"],
    [252, 280, "near"],
    [280, 280, "near"],
    [281, 280, "over"],
  ])("%i of %i is %s", (used, limit, state) => {
    expect(meterState(used, limit)).toBe(state);
  });
});
