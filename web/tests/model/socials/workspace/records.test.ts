// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deliveryTone, mergeRecords, remoteTitle, summarise, type CalendarItem } from "../../../../src/model/socials/workspace/records";

const ITEM: CalendarItem = { key: "item-1", filePath: "/lib/Launch.md", postId: "p1", title: "Launch", status: "scheduled", networks: ["twitter"], scheduledFor: "2026-07-02T09:00:00", timezone: "Europe/Berlin", startIso: "2026-07-02T07:00:00.000Z" };

describe("workspace records", () => {
  it("merges a remote post and a local file with the same post id into one record with the local title", () => {
    const [record, ...rest] = mergeRecords(
      [ITEM],
      [{ filePath: "/lib/Launch.md", title: "Launch", record: { status: "scheduled", targets: [{ platform: "twitter", accountId: "a" }], postId: "p1", lastSyncedAt: "2026-07-01T08:00:00Z", platformUrls: { twitter: "https://x.com/old" } } }],
      [{ _id: "p1", title: "Remote words", status: "PUBLISHED", publishedAt: "2026-07-02T07:01:00Z", platforms: [{ platform: "bluesky", status: "published", platformPostUrl: "https://bsky.app/p" }, { platform: "x", status: "published", url: "https://x.com/new" }] }],
    );
    expect(rest).toEqual([]);
    expect(record).toMatchObject({
      key: "item-1", source: "local", title: "Launch", status: "published", networks: ["twitter", "bluesky"],
      links: { twitter: "https://x.com/new", bluesky: "https://bsky.app/p" }, activityLabel: "Published", activityAt: Date.parse("2026-07-02T07:01:00Z"),
    });
  });

  it("keys a file's post without a calendar item by its path, and a remote post alone as remote:{id}", () => {
    const records = mergeRecords(
      [],
      [{ filePath: "/lib/Draft.md", title: "Draft", record: { status: "draft", targets: [], createAttempt: { requestId: "r", payloadSha256: "h", attemptedAt: "2026-07-01T10:00:00Z", mode: "draft" } } }],
      [{ _id: "p9", content: "\n  \nqueued words\nmore", status: "queued", createdAt: "2026-06-01T00:00:00Z", platforms: [{ platform: "threads", status: "failed", error: "Token expired" }] }, { content: "no id" }],
    );
    expect(records.map((r) => [r.key, r.source, r.title, r.status, r.activityLabel, r.error ?? null])).toEqual([
      ["/lib/Draft.md", "local", "Draft", "draft", "Publish attempted", null],
      // Queued is no status of ours: the list shows it as a draft.
      ["remote:p9", "remote", "queued words", "draft", "Created", "Token expired"],
    ]);
  });

  it.each([
    [{ title: "  Named  " }, "Named"],
    [{ content: "a".repeat(81) }, `${"a".repeat(79)}…`],
    [{ content: "a".repeat(80) }, "a".repeat(80)],
    [{ content: " \n " }, "Untitled remote post"],
  ])("titles a remote post %#", (post, title) => {
    expect(remoteTitle(post)).toBe(title);
  });

  it("sorts newest activity first, then by title, and counts issues", () => {
    const records = mergeRecords(
      [{ ...ITEM, key: "b", title: "Beta", postId: "pb" }, { ...ITEM, key: "a", title: "Alpha", postId: "pa", status: "failed" }],
      [],
      [{ _id: "pc", title: "Newest", status: "partial", updatedAt: "2027-01-01T00:00:00Z" }],
    );
    expect(records.map((r) => r.title)).toEqual(["Newest", "Alpha", "Beta"]);
    expect(summarise(records)).toEqual({
      total: "3 total",
      chips: [{ status: "scheduled", count: 1, tooltip: "1 scheduled" }, { status: "failed", count: 1, tooltip: "1 failed" }, { status: "partial", count: 1, tooltip: "1 partially delivered" }],
      issues: "2 issues",
    });
  });

  it.each([
    ["Failed to post", undefined, "failed"],
    ["REJECTED", undefined, "failed"],
    ["partial success", undefined, "partial"],
    ["cancelled", undefined, "cancelled"],
    ["processing", undefined, "publishing"],
    ["delivered", undefined, "published"],
    ["queued", undefined, "scheduled"],
    ["draft", undefined, "draft"],
    ["mystery", undefined, "scheduled"],
    ["published", "but the account errored", "failed"],
  ] as const)("a delivery row reading %j (error %j) has the tone %s", (text, error, tone) => {
    expect(deliveryTone(text, error, "scheduled")).toBe(tone);
  });
});
