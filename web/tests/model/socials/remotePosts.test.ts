// A linked document's record brought in line with Zernio's post, and Zernio's
// posts in the workspace's shape.
import { describe, expect, it } from "vitest";
import { asRemotePost, mergeRemotePost, remoteCalendarItems, remoteStatus } from "../../../src/model/socials/remotePosts";
import { mergeRecords } from "../../../src/model/socials/workspace/records";
import type { SocialPost } from "../../../src/model/documents/types";

const NOW = "2026-03-10T12:00:00.000Z";
const LINKED: SocialPost = { status: "publishing", targets: [{ platform: "instagram", accountId: "acc-1" }], postId: "p1", platformUrls: { x: "https://x.com/1" }, error: "old" };

describe("merging Zernio's post into the record", () => {
  it.each([
    ["a capitalised status", { status: "PUBLISHED", publishedAt: "2026-03-09T08:00:00+01:00" }, { status: "published", publishedAt: "2026-03-09T07:00:00.000Z", error: undefined }],
    ["an unknown status", { status: "queued" }, { status: "draft", error: undefined }],
    ["the first network's error", { status: "failed", platforms: [{ platform: "instagram", error: "Token expired" }] }, { status: "failed", error: "Token expired" }],
    ["its own error over the network's", { status: "partial", errorMessage: "Some failed", scheduledFor: "2026-03-09T09:30:00", timezone: "Europe/Warsaw", platforms: [{ platform: "instagram", error: "Token" }] }, { status: "partial", error: "Some failed", publishedAt: "2026-03-09T08:30:00.000Z" }],
  ])("reads %s", (_, post, expected) => {
    const merged = mergeRemotePost(LINKED, post, NOW);
    const { error, ...rest } = expected;
    expect(merged).toMatchObject({ ...rest, lastSyncedAt: NOW, targets: LINKED.targets, postId: "p1" });
    expect(merged?.error).toBe(error);
  });

  it("adds the delivery links over the saved ones", () => {
    const merged = mergeRemotePost(LINKED, { status: "published", platformResults: [{ platform: "instagram", platformPostUrl: "https://instagram.com/p/1" }] }, NOW);
    expect(merged?.platformUrls).toEqual({ x: "https://x.com/1", instagram: "https://instagram.com/p/1" });
  });

  it("changes nothing when Zernio says nothing new, so the file is not written again", () => {
    const synced = mergeRemotePost(LINKED, { status: "publishing" }, NOW)!;
    expect(mergeRemotePost(synced, { status: "publishing" }, "2026-03-10T12:05:00.000Z")).toBeNull();
  });

  it("reads statuses case-blind", () => {
    expect([remoteStatus({ status: "Scheduled" }), remoteStatus({}), remoteStatus({ status: 3 })]).toEqual(["scheduled", "draft", "draft"]);
  });
});

describe("Zernio's posts in the workspace", () => {
  it("keeps the listed texts and each network's result, with the account's id", () => {
    expect(
      asRemotePost({ _id: "p1", content: "Hi", status: "failed", extra: { deep: 1 }, platforms: [{ platform: "x", status: "failed", errorMessage: "Rejected", accountId: { _id: "acc-9" } }, "junk"] }),
    ).toEqual({ _id: "p1", content: "Hi", status: "failed", platforms: [{ platform: "x", status: "failed", error: "Rejected", accountId: "acc-9" }] });
  });
});

describe("Zernio's own posts on the calendar", () => {
  const POSTS = [
    { _id: "linked", status: "scheduled", scheduledFor: "2026-03-12T09:00:00Z" },
    { _id: "later", status: "scheduled", content: "Spring sale\nmore", scheduledFor: "2026-03-20T09:00:00", timezone: "Europe/Warsaw", platforms: [{ platform: "twitter" }] },
    { _id: "out", status: "PUBLISHED", publishedAt: "2026-03-01T08:00:00Z", scheduledFor: "2026-02-27T10:00:00Z" },
    { _id: "draft", status: "draft" },
  ];

  it("places the posts no file links, at their publication time or schedule, as Zernio's records", () => {
    const items = remoteCalendarItems(POSTS, new Set(["linked"]), "UTC");
    expect(items.map((i) => [i.key, i.startIso, i.status, i.title])).toEqual([
      ["remote:out", "2026-03-01T08:00:00.000Z", "published", "Untitled post"],
      ["remote:later", "2026-03-20T08:00:00.000Z", "scheduled", "Spring sale"],
    ]);
    expect(items[1]!.networks).toEqual(["twitter"]);
    const records = mergeRecords(items, [], POSTS.map(asRemotePost));
    const later = records.find((r) => r.key === "remote:later")!;
    expect([later.source, later.filePath, later.item?.key]).toEqual(["remote", undefined, "remote:later"]);
  });
});

describe("a Zernio post's display title", () => {
  const long = `${"é".repeat(58)}🎬🎬🎬`;
  it.each([
    ["the first non-blank line of its content", { content: "\n  \n  Spring sale  \nmore", title: "Zernio's own" }, "Spring sale"],
    ["a line of 60 characters whole", { content: "a".repeat(60) }, "a".repeat(60)],
    ["a longer line cut to 59 characters and an ellipsis", { content: long }, `${"é".repeat(58)}🎬…`],
    ["\"Untitled post\" without content", { title: "ignored", content: " \n " }, "Untitled post"],
  ])("is %s", (_, post, title) => {
    const [item] = remoteCalendarItems([{ _id: "p", status: "scheduled", scheduledFor: "2026-03-20T09:00:00Z", ...post }], new Set(), "UTC");
    expect(item!.title).toBe(title);
  });
});
