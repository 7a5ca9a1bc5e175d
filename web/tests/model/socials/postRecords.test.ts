import { describe, expect, it } from "vitest";
import { postMatches, postOfReply } from "../../../src/model/socials/postRecords";

const ID = "0123456789abcdef01234567";
const BODY = {
  content: "Launch",
  mediaItems: [{ type: "video", url: "https://m.example/v.mp4", thumbnail: "https://m.example/c.png" }],
  platforms: [
    { platform: "instagram", accountId: "ig1", customContent: "For the grid" },
    { platform: "linkedin", accountId: "li1" },
  ],
};
const HELD = {
  _id: ID,
  content: "Launch",
  mediaItems: [{ type: "video", url: "https://m.example/v.mp4", thumbnail: "https://m.example/c.png" }],
  platforms: [
    { platform: "linkedin", accountId: { _id: "li1" }, status: "pending" },
    { platform: "instagram", accountId: "ig1", customContent: "For the grid" },
  ],
};

describe("a held post against a request body", () => {
  it.each([
    ["the same post, platforms in any order", HELD, undefined, true],
    ["the expected id", HELD, ID, true],
    ["another id", HELD, "ffffffffffffffffffffffff", false],
    ["other text", { ...HELD, content: "Launch!" }, undefined, false],
    ["an account more", { ...HELD, platforms: [...HELD.platforms, { platform: "twitter", accountId: "x1" }] }, undefined, false],
    ["another account", { ...HELD, platforms: [HELD.platforms[1], { platform: "linkedin", accountId: "li2" }] }, undefined, false],
    ["another page caption", { ...HELD, platforms: [HELD.platforms[0], { ...HELD.platforms[1], customContent: "Other" }] }, undefined, false],
    ["another thumbnail", { ...HELD, mediaItems: [{ ...HELD.mediaItems[0], thumbnail: "https://m.example/d.png" }] }, undefined, false],
    ["no media held though the body needs it", { ...HELD, mediaItems: undefined }, undefined, false],
  ])("%s", (_, post, id, matches) => {
    expect(postMatches(post as Record<string, unknown>, BODY, id)).toBe(matches);
  });

  it("reads absent content as empty on both sides", () => {
    expect(postMatches({ _id: ID, platforms: [] }, { content: "", platforms: [], mediaItems: [] })).toBe(true);
  });
});

describe("the post of a reply", () => {
  it.each([
    ["the reply itself", { _id: ID }, ID],
    ["its post", { post: { _id: ID } }, ID],
    ["its existing post", { message: "dup", existingPost: { _id: ID } }, ID],
    ["none without an id", { post: { content: "x" } }, null],
  ])("%s", (_, body, id) => {
    expect(postOfReply(body)?._id ?? null).toBe(id);
  });
});
