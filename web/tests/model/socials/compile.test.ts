// Documents compiled into Zernio post bodies: captions per network from the
// pages, media by their public addresses, and the posting mode.
import { describe, expect, it } from "vitest";
import { compilePost, type PostMode } from "../../../src/model/socials/compile";
import { chooseMedia } from "../../../src/model/socials/media";
import type { Resource, SocialPost } from "../../../src/model/documents/types";

const at = new Date("2026-05-01T10:00:00Z");
const file = (id: string, path: string, extra: Partial<Resource> = {}): Resource => ({ id, createdAt: at, type: "file", title: path.split("/").pop()!, url: path, ...extra });
const web = (id: string, url: string): Resource => ({ id, createdAt: at, type: "website", title: url, url });
const upload = (resourceId: string, url: string) => ({ resourceId, url, fingerprint: "f", uploadedAt: "2026-05-01T10:00:00Z" });

function compile(body: string, record: Partial<SocialPost>, resources: Resource[] = [], mode: PostMode = "draft", fileName = "Launch day.md") {
  const full: SocialPost = { status: "draft", targets: [], ...record };
  return compilePost({ body, fileName, record: full, media: chooseMedia(resources, full), mode });
}

describe("captions", () => {
  it("gives Instagram its page and the others the text before it", () => {
    const post = compile("Big news for all.\n\n<!-- @tab:t1:Instagram -->\nFor the **grid** only.", {
      targets: [{ platform: "instagram", accountId: "ig1" }, { platform: "linkedin", accountId: "li1" }],
    });
    expect(post.captions).toEqual({ instagram: "For the grid only.", linkedin: "Big news for all." });
    expect(post.body).toEqual({
      content: "Big news for all.",
      mediaItems: [],
      platforms: [
        { platform: "instagram", accountId: "ig1", customContent: "For the grid only." },
        { platform: "linkedin", accountId: "li1" },
      ],
      isDraft: true,
    });
    expect(post.pagePlatforms).toEqual(["instagram"]);
  });

  it("reports pages that name no network, and leaves the shared text out of the body when empty", () => {
    const post = compile("<!-- @tab:t1:Ideas -->\nlater\n<!-- @tab:t2:X -->\nshort one", { targets: [{ platform: "twitter", accountId: "x1" }] });
    expect(post.unmatchedPages).toEqual(["Ideas"]);
    expect(post.body.content).toBeUndefined();
    expect(post.captions.twitter).toBe("short one");
  });

  it.each([
    ["its page's heading", "# Shared\n<!-- @tab:t1:YouTube -->\n## Video title\nwords", "Video title"],
    ["the shared heading without a page", "Intro\n# The *launch*\nwords", "The launch"],
    ["the file name when nothing has a heading", "Just words", "Launch day"],
    ["the file name when its page has no heading", "# Shared\n<!-- @tab:t1:YouTube -->\nwords", "Launch day"],
    ["at most 100 characters", `# ${"t".repeat(120)}`, "t".repeat(100)],
    ["cut between characters, never inside one", `# ${"t".repeat(99)}🎬🎬`, `${"t".repeat(99)}🎬`],
  ])("a YouTube title is %s", (_, body, title) => {
    const post = compile(body, { targets: [{ platform: "youtube", accountId: "yt1" }] });
    expect((post.body.platforms as { platformSpecificData?: { title?: string } }[])[0]!.platformSpecificData?.title).toBe(title);
  });
});

describe("media", () => {
  const video = file("v1", "/home/ada/clip.mp4");
  const cover = file("i1", "/home/ada/cover.png");
  const other = file("i2", "/home/ada/other.jpg");

  it("sends the video with its uploaded thumbnail, and the thumbnail where each network takes it", () => {
    const post = compile("Watch", {
      targets: [{ platform: "instagram", accountId: "ig1" }, { platform: "pinterest", accountId: "p1" }, { platform: "tiktok", accountId: "t1" }, { platform: "twitter", accountId: "x1" }],
      media: [upload("v1", "https://media.zernio.example/clip.mp4"), upload("i1", "https://media.zernio.example/cover.png")],
    }, [video, cover, other]);
    expect(post.body.mediaItems).toEqual([{ type: "video", url: "https://media.zernio.example/clip.mp4", thumbnail: "https://media.zernio.example/cover.png" }]);
    expect(post.body.platforms).toEqual([
      { platform: "instagram", accountId: "ig1", platformSpecificData: { instagramThumbnail: "https://media.zernio.example/cover.png" } },
      { platform: "pinterest", accountId: "p1", platformSpecificData: { coverImageUrl: "https://media.zernio.example/cover.png" } },
      { platform: "tiktok", accountId: "t1" },
      { platform: "twitter", accountId: "x1" },
    ]);
    expect(post.body.tiktokSettings).toEqual({ video_cover_image_url: "https://media.zernio.example/cover.png" });
    expect(post.missingUploads).toEqual([]);
  });

  it("sends every image without a video; remote ones by their address, local ones only once uploaded", () => {
    const post = compile("Pics", { media: [upload("i1", "https://media.zernio.example/cover.png")] }, [cover, other, web("w1", "https://cdn.example/a.webp?size=2#top")]);
    expect(post.body.mediaItems).toEqual([
      { type: "image", url: "https://media.zernio.example/cover.png" },
      { type: "image", url: "https://cdn.example/a.webp?size=2#top" },
    ]);
    expect(post.missingUploads.map((m) => m.resource.id)).toEqual(["i2"]);
  });

  it.each([
    ["the first video and first image", {}, [video, file("v2", "/b.mov"), cover, other], { video: "v1", thumbnail: "i1", videoAmbiguous: true, thumbnailAmbiguous: true }],
    ["the chosen ones", { videoResourceId: "v2", thumbnailResourceId: "i2" }, [video, file("v2", "/b.mov"), cover, other], { video: "v2", thumbnail: "i2", videoAmbiguous: false, thumbnailAmbiguous: false }],
    ["no thumbnail choice without a video", {}, [cover, other], { video: undefined, thumbnail: undefined, videoAmbiguous: false, thumbnailAmbiguous: false }],
    ["nothing from deleted or non-media Resources", {}, [file("v3", "/x.mp4", { deleted: true }), file("d1", "/notes.pdf"), web("w2", "https://example.com/page")], { video: undefined, thumbnail: undefined, videoAmbiguous: false, thumbnailAmbiguous: false }],
  ])("chooses %s", (_, record, resources, expected) => {
    const choice = chooseMedia(resources, record);
    expect({ video: choice.video?.resource.id, thumbnail: choice.thumbnail?.resource.id, videoAmbiguous: choice.videoAmbiguous, thumbnailAmbiguous: choice.thumbnailAmbiguous }).toEqual(expected);
  });

  it("counts a ghost with a media address as unavailable, not as media", () => {
    const ghost = file("g1", "/gone/clip.mp4", { ghost: { schemaVersion: 1, id: "g", kind: "file", originalPath: "/gone/clip.mp4", title: "clip.mp4", reason: "missing_at_export" } });
    const choice = chooseMedia([ghost], {});
    expect(choice.video).toBeUndefined();
    expect(choice.unavailable.map((r) => r.id)).toEqual(["g1"]);
  });
});

describe("modes", () => {
  it.each([
    ["draft", { isDraft: true }],
    ["publishNow", { isDraft: false, publishNow: true }],
    ["schedule", { isDraft: false, scheduledFor: "2026-06-01T09:00:00", timezone: "Europe/Berlin" }],
  ] as [PostMode, Record<string, unknown>][])("%s", (mode, fields) => {
    const post = compile("Hi", { targets: [{ platform: "bluesky", accountId: "b1" }], scheduledFor: "2026-06-01T09:00:00", timezone: "Europe/Berlin" }, [], mode);
    expect(post.body).toEqual({ content: "Hi", mediaItems: [], platforms: [{ platform: "bluesky", accountId: "b1" }], ...fields });
    // The key order is part of the request's fingerprint.
    expect(Object.keys(post.body)).toEqual(["content", "mediaItems", "platforms", ...Object.keys(fields)]);
  });
});
