import { describe, expect, it } from "vitest";
import { addToInbox, inboxList, snooze, snoozeToast, wakeSnoozes } from "../../../src/model/trays";

const LIB = "/lib";
const record = (extra: Record<string, unknown> = {}) => ({
  homeFolder: LIB,
  fileTree: [{ name: "lib", path: LIB, type: "folder", children: [
    { name: "Inbox", path: "/lib/Inbox", type: "folder", children: [
      { name: "A.md", path: "/lib/Inbox/A.md", type: "file" },
      { name: "B.md", path: "/lib/Inbox/B.md", type: "file" },
      { name: "pic.png", path: "/lib/Inbox/pic.png", type: "file" },
    ] },
  ] }],
  inboxLinks: ["/elsewhere/L.md"],
  inboxOrder: ["/lib/Inbox/B.md"],
  ...extra,
});

describe("the Inbox list", () => {
  it("holds the folder's Markdown documents and the links, in the saved order, snoozed ones apart by time", () => {
    expect(inboxList(record(), LIB, 0)).toEqual({ awake: ["/lib/Inbox/B.md", "/lib/Inbox/A.md", "/elsewhere/L.md"], snoozed: [] });
    const snoozed = inboxList(record({ inboxSnoozes: { "/lib/Inbox/A.md": 500, "/elsewhere/L.md": 300, "/lib/Inbox/B.md": 50 } }), LIB, 100);
    expect(snoozed).toEqual({ awake: ["/lib/Inbox/B.md"], snoozed: [{ path: "/elsewhere/L.md", until: 300 }, { path: "/lib/Inbox/A.md", until: 500 }] });
  });

  it("adds documents as links once, and wakes snoozed ones to the front instead", () => {
    const { patch, linked } = addToInbox(record({ inboxSnoozes: { "/lib/Inbox/A.md": 500 } }), LIB,
      ["/lib/Inbox/A.md", "/lib/Inbox/B.md", "/elsewhere/L.md", "/x/New.md", "/x/pic.png"], 100);
    expect(linked).toBe(1);
    expect(patch).toEqual({
      inboxSnoozes: {},
      inboxOrder: ["/lib/Inbox/A.md", "/lib/Inbox/B.md"],
      inboxLinks: ["/elsewhere/L.md", "/x/New.md"],
    });
    expect(addToInbox(record(), LIB, ["/lib/Inbox/A.md"], 0).patch).toEqual({});
  });

  it("snoozes until a time, and waking puts the documents first", () => {
    expect(snooze(record(), ["/lib/Inbox/A.md"], 900)).toEqual({ inboxSnoozes: { "/lib/Inbox/A.md": 900 } });
    expect(snooze(record({ inboxSnoozes: { "/lib/Inbox/A.md": 900 } }), ["/lib/Inbox/A.md"], null))
      .toEqual({ inboxSnoozes: {}, inboxOrder: ["/lib/Inbox/A.md", "/lib/Inbox/B.md"] });
  });

  it("wakes the snoozes whose time has passed, earliest first, and names the next", () => {
    const { patch, next } = wakeSnoozes(record({ inboxSnoozes: { "/a.md": 200, "/b.md": 100, "/c.md": 5_000 } }), 300);
    expect(patch).toEqual({ inboxSnoozes: { "/c.md": 5_000 }, inboxOrder: ["/b.md", "/a.md", "/lib/Inbox/B.md"] });
    expect(next).toBe(5_000);
    expect(wakeSnoozes(record({ inboxSnoozes: { "/c.md": 5_000 } }), 300)).toEqual({ patch: null, next: 5_000 });
  });

  it.each([
    [1, "Fri 3:00 PM", "Snoozed until Fri 3:00 PM"],
    [2, "Fri 3:00 PM", "Snoozed 2 files until Fri 3:00 PM"],
    [1, null, "Unsnoozed"],
    [3, null, "Unsnoozed 3 files"],
  ])("%i files until %s: %s", (count, when, toast) => expect(snoozeToast(count, when)).toBe(toast));
});
