// @vitest-environment node
import { describe, expect, it } from "vitest";
import { pinKeys, pinnedEntries, SNOOZE_DAYS, snoozedUntil, snoozeLabel, withSnooze, withoutPin, type ItemData } from "../../../src/model/sidebar";

const data: Record<string, ItemData> = {
  "/a.md": { notes: [], tasks: [{ id: "t1", content: "A1" }, { id: "t2", content: "A2", deleted: true }], resources: [] },
  "/b.md": { notes: [], tasks: [{ id: "t1", content: "B1" }], resources: [] },
};
const today = new Date(2026, 2, 10, 15, 30);

describe("pinned items", () => {
  it("lists live items of loaded documents once, telling same ids of different documents apart", () => {
    const pins = [
      { id: "t1", filePath: "/a.md" },
      { id: "t1", filePath: "/b.md" },
      { id: "t1", filePath: "/a.md" },
      { id: "t2", filePath: "/a.md" },
      { id: "t9", filePath: "/a.md" },
      { id: "t1", filePath: "/not-loaded.md" },
    ];
    const entries = pinnedEntries(pins, "tasks", (path) => data[path], today);
    expect(entries.map((entry) => [entry.path, entry.item.id])).toEqual([["/a.md", "t1"], ["/b.md", "t1"]]);
    expect(entries[0]!.key).toBe("5:/a.mdt1");
    expect(pinKeys(pins).has("5:/b.mdt1")).toBe(true);
  });

  it("hides a snoozed task until its day comes", () => {
    const pins = withSnooze([{ id: "t1", filePath: "/a.md" }], "/a.md", "t1", today, 2);
    expect(pins).toEqual([{ id: "t1", filePath: "/a.md", snoozedUntil: "2026-03-12" }]);
    expect(pinnedEntries(pins, "tasks", (path) => data[path], new Date(2026, 2, 11, 23, 59))).toHaveLength(0);
    expect(pinnedEntries(pins, "tasks", (path) => data[path], new Date(2026, 2, 12, 0, 0))).toHaveLength(1);
  });

  it("snoozes across a month's end and offers exactly 1 to 7 days", () => {
    expect(snoozedUntil(new Date(2026, 0, 30), 3)).toBe("2026-02-02");
    expect(SNOOZE_DAYS.map(snoozeLabel)).toEqual(["1 day", "2 days", "3 days", "4 days", "5 days", "6 days", "7 days"]);
  });

  it("unpins one item of one document", () => {
    expect(withoutPin([{ id: "t1", filePath: "/a.md" }, { id: "t1", filePath: "/b.md" }], "/a.md", "t1")).toEqual([{ id: "t1", filePath: "/b.md" }]);
  });
});
