// Files with a post on the workspace calendar: at the publication time once
// the post went out, else at its schedule in its own zone.
import { describe, expect, it } from "vitest";
import { calendarItemsOf } from "../../../../src/model/socials/workspace/inspector";
import type { SocialPost } from "../../../../src/model/documents/types";

const entry = (record: Partial<SocialPost>) => ({ filePath: "/lib/Launch.md", title: "Launch", record: { status: "draft" as const, targets: [], ...record } });

describe("a file's post on the calendar", () => {
  it.each<[string, Partial<SocialPost>, string | null]>([
    ["a scheduled post at its wall time in its zone", { status: "scheduled", scheduledFor: "2026-07-03T09:00", timezone: "Europe/Berlin" }, "2026-07-03T07:00:00.000Z"],
    ["a post sent at once at its publication time", { status: "published", publishedAt: "2026-07-02T16:30:00.000Z" }, "2026-07-02T16:30:00.000Z"],
    ["a partly delivered post at its publication time, not its old schedule", { status: "partial", scheduledFor: "2026-07-03T09:00", timezone: "UTC", publishedAt: "2026-07-03T09:04:00.000Z" }, "2026-07-03T09:04:00.000Z"],
    ["a published post without a publication time at its schedule", { status: "published", scheduledFor: "2026-07-03T09:00", timezone: "UTC" }, "2026-07-03T09:00:00.000Z"],
    ["a draft with a publication time left from before is not placed by it", { status: "draft", publishedAt: "2026-07-02T16:30:00.000Z" }, null],
    ["nothing for a post with no time", { status: "draft" }, null],
  ])("places %s", (_, record, startIso) => {
    const items = calendarItemsOf([entry(record)], "UTC");
    expect(items.map((item) => item.startIso)).toEqual(startIso === null ? [] : [startIso]);
  });
});
