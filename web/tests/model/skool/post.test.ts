// Documents as Skool posts: where the title comes from, what the text keeps,
// which video it embeds, every finding in order, and the exact request body.
import { describe, expect, it } from "vitest";
import { chooseMedia } from "../../../src/model/socials/media";
import { buildSkoolPost, skoolPostAddress, type SkoolPostInput } from "../../../src/model/skool/post";
import type { Resource } from "../../../src/model/documents/types";

const at = new Date("2026-06-01T10:00:00Z");
const file = (id: string, path: string): Resource => ({ id, createdAt: at, type: "file", title: path.split("/").pop()!, url: path });
const web = (id: string, url: string): Resource => ({ id, createdAt: at, type: "website", title: url, url });

function build(body: string, patch: Partial<SkoolPostInput> = {}, resources: Resource[] = []) {
  return buildSkoolPost({
    body,
    fileName: "Weekly notes.md",
    groupId: "g1",
    labelId: "none",
    media: chooseMedia(resources, {}),
    attachmentFileIds: [],
    resourceUrls: [],
    ...patch,
  });
}

const findings = (post: ReturnType<typeof build>) => post.issues.map((issue) => `${issue.severity}: ${issue.message}`);

describe("the title", () => {
  it.each([
    ["an opening level-one heading", "# Launch day\n\nWe shipped.", "Launch day", "We shipped."],
    ["a heading on the line after the first", "Intro line\n## The *real* title ##\nBody", "The real title", "Intro line\nBody"],
    ["a heading after a line, with the blank line under it", "Intro line\n# Title\n\nBody", "Title", "Intro line\nBody"],
    ["front matter and a comment before it", "---\nsocial: {}\n---\n<!-- note -->\n# After them\ntext", "After them", "text"],
    ["a heading on the third non-blank line", "one\ntwo\n# Late heading\nthree", "Weekly notes", "one\ntwo\n\nLate heading\n\nthree"],
    ["a heading only inside code", "```\n# not a title\n```\ntext", "Weekly notes", "# not a title\ntext"],
    ["an empty heading falls to the next line's", "#\n# Second\nbody", "Second", "#\nbody"],
  ])("comes from %s", (_, body, title, content) => {
    const post = build(body);
    expect(post.title).toBe(title);
    expect(post.content).toBe(content);
  });

  it("is cut to 200 characters with a warning, counting characters rather than code units", () => {
    const post = build(`# ${"é".repeat(150)}${"😀".repeat(60)}\ntext`);
    expect(Array.from(post.title)).toHaveLength(200);
    expect(post.title.endsWith("😀".repeat(50))).toBe(true);
    expect(findings(post)).toEqual(["warning: Title was shortened to 200 characters."]);
  });

  it("is an error when neither a heading nor the file name gives one", () => {
    expect(findings(build("text", { fileName: ".md" }))).toEqual(["error: This post needs a title. Add a heading or name the file."]);
  });
});

describe("the video link", () => {
  it("posts a body of only a short link as an empty text with the counted link", () => {
    const post = build("https://youtu.be/dQw4w9WgXcQ");
    expect(post.content).toBe("");
    expect(post.body.metadata).toMatchObject({ content: "", video_links: "https://youtu.be/dQw4w9WgXcQ?views" });
    expect(findings(post)).toEqual([]);
  });

  it.each([
    ["the composer's choice first", { videoUrl: "https://youtu.be/aaaaaaaaaaa", resourceUrls: ["https://youtu.be/bbbbbbbbbbb"] }, "https://youtu.be/aaaaaaaaaaa?views"],
    ["a Resource before the text", { videoUrl: "https://example.com/not-a-video", resourceUrls: ["https://example.com", "https://youtu.be/bbbbbbbbbbb"] }, "https://youtu.be/bbbbbbbbbbb?views"],
    ["the text last", {}, "https://youtu.be/ccccccccccc?views"],
  ])("takes %s", (_, patch, posted) => {
    expect(build("Watch https://youtu.be/ccccccccccc", patch).body.metadata).toMatchObject({ video_links: posted });
  });

  it("removes every occurrence of the embedded address from the text", () => {
    const post = build("# Clip\n\nhttps://youtu.be/dQw4w9WgXcQ\nSee it: https://youtu.be/dQw4w9WgXcQ\n");
    expect(post.content).toBe("See it:");
  });

  it("sends no video member without a link", () => {
    expect(build("# T\ntext").body.metadata).not.toHaveProperty("video_links");
  });
});

describe("checks, in order", () => {
  it.each([
    ["no text and no video", "# Only a title", {}, [], ["error: This post has no text."]],
    ["text over 5000 characters", "😀".repeat(5001), {}, [], ["error: Skool posts are limited to 5000 characters; this is 5001."]],
    ["exactly 5000 characters", "a".repeat(5000), {}, [], []],
    ["no community", "text", { groupId: "" }, [], ["error: Choose a Skool community to post to."]],
    ["an uploaded video without its link", "text", {}, [file("v", "/home/ada/clip.mp4")], ["warning: Skool cannot take an uploaded video file. Add its YouTube link to Resources to embed it instead."]],
    ["a linked image with nothing uploaded", "text", {}, [web("i", "https://cdn.example/cover.png")], ["warning: That image is a link, not a file, so Skool cannot attach it. Add the file to Resources instead."]],
    ["a linked image with an attachment", "text", { attachmentFileIds: ["f1"] }, [web("i", "https://cdn.example/cover.png")], []],
    ["a local image", "text", {}, [file("i", "/home/ada/cover.png")], []],
    ["everything at once", "", { groupId: "", fileName: "" }, [file("v", "/home/ada/clip.mp4"), web("i", "https://cdn.example/thumb.jpg")], [
      "error: This post needs a title. Add a heading or name the file.",
      "error: This post has no text.",
      "error: Choose a Skool community to post to.",
      "warning: Skool cannot take an uploaded video file. Add its YouTube link to Resources to embed it instead.",
      "warning: That image is a link, not a file, so Skool cannot attach it. Add the file to Resources instead.",
    ]],
  ])("finds %s", (_, body, patch, resources, expected) => {
    expect(findings(build(body, patch, resources))).toEqual(expected);
  });
});

describe("the request body", () => {
  it("carries the title, text, attachments and category", () => {
    expect(build("# Hello\n\n**Bold** move", { attachmentFileIds: ["f1", "f2"], labelId: "lab-3" }).body).toEqual({
      post_type: "generic",
      group_id: "g1",
      metadata: { title: "Hello", content: "Bold move", attachments: "f1,f2", action: 0, video_ids: "", labels: "lab-3" },
    });
  });

  it.each([["none"], [""]])("leaves the category out for %j", (labelId) => {
    expect(build("text", { labelId }).body.metadata).toEqual({ title: "Weekly notes", content: "text", attachments: "", action: 0, video_ids: "" });
  });
});

describe("the post address", () => {
  it.each([
    ["makers", "launch-day-12", "https://www.skool.com/makers/launch-day-12"],
    ["", "launch-day-12", null],
    ["makers", "", null],
  ])("for %j and %j", (slug, name, address) => {
    expect(skoolPostAddress(slug, name)).toBe(address);
  });
});
