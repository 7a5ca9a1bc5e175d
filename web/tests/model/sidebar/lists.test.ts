// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { DocumentMetadata } from "../../../src/model/documents/types";
import {
  applyOrder,
  countLabel,
  existingOverviewFile,
  formatSubtitleNote,
  itemKey,
  moveInOrder,
  moveShownItem,
  newlyTrashed,
  nextItemColor,
  nextVisibleTab,
  noteEditorHeight,
  orderRecord,
  otherFilesItems,
  overviewFilePath,
  purgeItems,
  reorderSubset,
  restoreItems,
  sectionsOf,
  shownItems,
  trashItems,
  type ItemData,
  type ItemKind,
  type PanelItem,
} from "../../../src/model/sidebar";

const now = new Date("2026-03-01T10:00:00Z");
const earlier = new Date("2026-02-01T10:00:00Z");
const ids = (items: readonly { id: string }[]) => items.map((item) => item.id);

describe("trash", () => {
  const items: PanelItem[] = [{ id: "a" }, { id: "b", deleted: true, deletedAt: earlier }, { id: "c", sectionId: "s1" }];

  it.each([
    [undefined, ["a", "c"]],
    [["c"], ["c"]],
    [["b"], []],
  ] as const)("trashItems(%j) marks %j with now and leaves trashed items alone", (which, marked) => {
    const result = trashItems(items, which, now);
    for (const item of result) {
      if (marked.includes(item.id as never)) expect(item).toMatchObject({ deleted: true, deletedAt: now });
    }
    expect(result[1]).toBe(items[1]);
  });

  it("restores listed items and drops a section that no longer exists", () => {
    const trashed = trashItems(items, undefined, now);
    const result = restoreItems(trashed, ["b", "c"], [{ id: "s2", name: "Other" }]);
    expect(result).toEqual([trashed[0], { id: "b" }, { id: "c" }]);
    expect(restoreItems(trashed, ["c"])[2]).toEqual({ id: "c", sectionId: "s1" });
  });

  it.each([
    [undefined, ["a", "c"]],
    [["b"], ["a", "c"]],
    [["a"], ["a", "b", "c"]],
  ] as const)("purgeItems(%j) keeps %j", (which, kept) => {
    expect(ids(purgeItems(items, which))).toEqual(kept);
  });

  // What Undo is offered after a change: only what this change put in the trash.
  it.each([
    ["trashing one", trashItems(items, ["c"], now), [{ area: "notes", itemIds: ["c"], deletedAt: now.toISOString() }]],
    ["trashing all", trashItems(items, undefined, now), [{ area: "notes", itemIds: ["a", "c"], deletedAt: now.toISOString() }]],
    ["restoring", restoreItems(items, ["b"]), []],
    ["emptying the trash", purgeItems(items), []],
  ] as const)("newlyTrashed after %s", (_change, notes, expected) => {
    expect(newlyTrashed({ notes: items, tasks: items }, { notes })).toEqual(expected);
  });
});

describe("orders", () => {
  const items: PanelItem[] = [{ id: "a", sectionId: "s1" }, { id: "x" }, { id: "b", groupId: "g" }, { id: "c", groupId: "g" }];

  it("puts the ordered items into the places they held and leaves others", () => {
    const result = applyOrder(items, [{ id: "c" }, { id: "a" }, { id: "b" }]);
    expect(ids(result)).toEqual(["c", "x", "a", "b"]);
    expect(result[0]).toBe(items[3]);
  });

  it("updates sections and groups only when asked, an empty group removing the key", () => {
    const order = [{ id: "a", sectionId: "s2", groupId: "" }, { id: "b", groupId: "h" }];
    expect(applyOrder(items, order, { updateSections: true })).toEqual([{ id: "a", sectionId: "s2" }, items[1], { id: "b", groupId: "g" }, items[3]]);
    expect(applyOrder(items, order, { updateGroups: true })).toEqual([{ id: "a", sectionId: "s1" }, items[1], { id: "b", groupId: "h" }, items[3]]);
  });

  it("records the order of a list", () => {
    expect(orderRecord(items)).toEqual([{ id: "a", sectionId: "s1" }, { id: "x" }, { id: "b", groupId: "g" }, { id: "c", groupId: "g" }]);
  });

  it.each([
    [["a", "b", "c", "d"], "a", 3, ["b", "c", "a", "d"]],
    [["a", "b", "c", "d"], "d", 0, ["d", "a", "b", "c"]],
    [["a", "b", "c", "d"], "b", 99, ["a", "c", "d", "b"]],
    [["a", "b", "c", "d"], "c", -4, ["c", "a", "b", "d"]],
    [["a", "b"], "new", 1, ["a", "new", "b"]],
  ])("moveInOrder(%j, %s, %i) is %j", (keys, key, index, expected) => {
    expect(moveInOrder(keys, key, index)).toEqual(expected);
  });

  const rows = ["p", "q", "r", "s", "t"].map((key) => ({ key }));
  const keyOf = (row: { key: string }) => row.key;
  it.each([
    ["a valid subset", ["s", "q"], ["p", "s", "r", "q", "t"]],
    ["a repeated key", ["q", "q"], ["p", "q", "r", "s", "t"]],
    ["an unknown key", ["q", "z"], ["p", "q", "r", "s", "t"]],
  ])("reorderSubset with %s", (_, order, expected) => {
    expect(reorderSubset(rows, order, keyOf).map(keyOf)).toEqual(expected);
  });

  // A hand-edited document may hold two items with one id: a reorder must never drop one of them.
  it("leaves items alone when two of them share a key the new order names", () => {
    const twins = [{ key: "q", n: 1 }, { key: "q", n: 2 }, { key: "r", n: 3 }];
    expect(reorderSubset(twins, ["r", "q"], keyOf)).toEqual(twins);
    expect(moveShownItem(twins, ["q", "q", "r"], "r", 0, keyOf)).toEqual(twins);
    const shared: PanelItem[] = [{ id: "a", sectionId: "s1" }, { id: "a" }, { id: "b" }];
    expect(applyOrder(shared, [{ id: "b" }, { id: "a" }])).toEqual(shared);
    expect(applyOrder(items, [{ id: "c" }, { id: "c" }, { id: "a" }])).toEqual(items);
  });

  it("moves a shown item among shown keys only", () => {
    expect(moveShownItem(rows, ["q", "s", "t"], "t", 0, keyOf).map(keyOf)).toEqual(["p", "t", "r", "q", "s"]);
  });

  it.each([
    ["notes", [], "tasks"],
    ["resources", ["socials"], "notes"],
    ["notes", ["tasks", "resources"], "socials"],
    ["tasks", ["notes", "tasks", "resources", "socials"], "tasks"],
  ])("nextVisibleTab after %s hiding %j is %s", (current, hidden, expected) => {
    expect(nextVisibleTab(current, ["notes", "tasks", "resources", "socials"], hidden)).toBe(expected);
  });
});

describe("what a list shows", () => {
  const path = "/lib/doc.md";
  const data: ItemData = {
    notes: [{ id: "n1" }, { id: "n2" }, { id: "n3", deleted: true }],
    tasks: [{ id: "t1", completed: true }, { id: "t2" }, { id: "t3" }],
    resources: [
      { id: "r1", type: "contact", url: "addressbook://x", noteId: "n2" },
      { id: "creator-image:0F8FAD5B-D9CB-469F-A165-70867728950E", type: "file", url: "/a.png" },
      { id: "r3", type: "website", url: "https://a.example" },
      { id: "r4", type: "folder", url: "/f", noteId: "n1", deleted: true },
    ],
    taskSections: [{ id: "s1", name: "One" }],
  };

  it.each([
    ["note", {}, ["n1", "n2"]],
    ["note", { hideLinkedNotes: true }, ["n1"]],
    ["note", { hideLinkedNotes: true, keepNoteId: "n2" }, ["n1", "n2"]],
    ["note", { pinnedKeys: [itemKey(path, "n1")] }, ["n2"]],
    ["task", {}, ["t1", "t2", "t3"]],
    ["task", { taskOrder: "newest" }, ["t3", "t2", "t1"]],
    ["task", { hideCompleted: true, taskOrder: "newest" }, ["t3", "t2"]],
    ["resource", {}, ["r1", "r3"]],
    ["resource", { hideCanvasImages: false }, ["r1", "creator-image:0F8FAD5B-D9CB-469F-A165-70867728950E", "r3"]],
    ["resource", { resourceOrderByType: true }, ["r3", "r1"]],
  ] as const)("%s list with %j shows %j", (kind, options, expected) => {
    expect(ids(shownItems(kind, path, data, options))).toEqual(expected);
  });

  it("reads decoded document metadata as it is", () => {
    const metadata: DocumentMetadata = {
      notes: [{ id: "n", title: "T", content: "", createdAt: now }],
      tasks: [{ id: "t", content: "", completed: true, createdAt: now }],
      resources: [{ id: "r", type: "website", title: "", url: "https://a.example", createdAt: now, noteId: "n" }],
      sectionsEnabled: "yes",
    };
    expect(ids(shownItems("note", path, metadata, { hideLinkedNotes: true }))).toEqual([]);
    expect(ids(shownItems("task", path, metadata, { hideCompleted: true }))).toEqual([]);
    expect(sectionsOf("task", metadata)).toEqual([]);
  });

  it("keys items by path length, path and id so paths cannot run into ids", () => {
    expect(itemKey("/a", "b")).toBe("2:/ab");
    expect(itemKey("/a", "b")).not.toBe(itemKey("/ab", ""));
  });

  it.each([
    ["task", { sectionsEnabled: true }, ["s1"]],
    ["task", {}, []],
    ["note", { noteSectionsEnabled: true, noteSections: [{ id: "ns", name: "N" }] }, ["ns"]],
    ["resource", { resourceSectionsEnabled: true }, []],
  ] as [ItemKind, Partial<ItemData>, string[]][])("sections of the %s list with %j", (kind, flags, expected) => {
    expect(ids(sectionsOf(kind, { ...data, ...flags }))).toEqual(expected);
  });

  it.each([
    [true, ["s1", null]],
    [false, [null, "s1"]],
  ])("other files with unsectionedAtBottom %s", (bottom, order) => {
    const sectioned: ItemData = { ...data, sectionsEnabled: true, tasks: [{ id: "t1", sectionId: "s1" }, { id: "t2" }, { id: "t3", sectionId: "gone" }] };
    const files = [
      { path: "/lib/a.md", data: sectioned },
      { path: "/lib/empty.md", data: { notes: [], tasks: [], resources: [] } },
      { path: "/lib/unloaded.md" },
      { path, data },
      { path: "/lib/z.md", data },
    ];
    const result = otherFilesItems("task", files, path, { unsectionedAtBottom: bottom });
    expect(result.before.map((entry) => entry.path)).toEqual(["/lib/a.md"]);
    expect(result.before[0]!.sections.map((block) => block.section?.id ?? null)).toEqual(order);
    expect(result.before[0]!.count).toBe(3);
    expect(result.after).toEqual([{ path: "/lib/z.md", sections: [{ section: null, items: data.tasks }], count: 3 }]);
  });

  it.each([
    ["task", 1, "1 task"],
    ["note", 2, "2 notes"],
    ["resource", 0, "0 resources"],
  ] as const)("counts %s × %i as %j", (kind, count, label) => {
    expect(countLabel(kind, count)).toBe(label);
  });
});

describe("next colour", () => {
  it.each([
    ["no items", [], "red"],
    ["the first slot free", [{ color: "orange" }, { color: "neutral" }], "red"],
    ["a gap", [{ color: "red" }, { color: "orange" }, { color: "green" }], "yellow"],
    ["all used, after the last coloured item", [..."red orange yellow green teal blue purple".split(" ").map((color) => ({ color })), { color: "neutral" }, { color: "yellow" }, { color: "neutral" }], "green"],
    ["all used, the last being purple", "red orange yellow green teal blue purple".split(" ").map((color) => ({ color })), "red"],
  ])("%s", (_, colors, expected) => {
    expect(nextItemColor(colors.map((item, i) => ({ id: String(i), ...item })) as PanelItem[])).toBe(expected);
  });
});

describe("overview file", () => {
  const folderPath = "/lib/W -- Project";
  it.each([
    ["Overview.md", `${folderPath}/Overview.md`],
    ["Plan.markdown", `${folderPath}/Plan.markdown`],
    ["", null],
    [" Overview.md", null],
    ["sub/Overview.md", null],
    ["a\\b.md", null],
    ["a:b.md", null],
    [".hidden.md", null],
    ["..", null],
    ["Overview.txt", null],
  ])("overviewFile %j gives %j", (overviewFile, expected) => {
    expect(overviewFilePath({ folderPath, overviewFile })).toBe(expected);
  });

  it("is used only when the tree lists it directly in the Project folder", () => {
    const tree = [{ name: "lib", path: "/lib", type: "folder" as const, children: [
      { name: "W -- Project", path: folderPath, type: "folder" as const, children: [{ name: "Overview.md", path: `${folderPath}/Overview.md`, type: "file" as const }] },
    ] }];
    expect(existingOverviewFile(tree, { folderPath, overviewFile: "Overview.md" })).toBe(`${folderPath}/Overview.md`);
    expect(existingOverviewFile(tree, { folderPath, overviewFile: "Missing.md" })).toBeNull();
  });
});

describe("note text", () => {
  it.each([
    [
      "two cues on one line, one arrow without blanks",
      "1 00:00:01,000-->00:00:02,500 Hello there 2 00:00:03,000   -->  00:00:04,000 See you soon",
      "1\n00:00:01,000 --> 00:00:02,500\nHello there\n\n2\n00:00:03,000 --> 00:00:04,000\nSee you soon",
    ],
    [
      "a cue without text",
      "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:02,000 --> 00:00:03,000\n  Bye  \n",
      "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:02,000 --> 00:00:03,000\nBye",
    ],
    ["a single cue", "1 00:00:01,000 --> 00:00:02,000 Only", "1 00:00:01,000 --> 00:00:02,000 Only"],
    ["plain text", "Meeting at 10:00", "Meeting at 10:00"],
  ])("formatSubtitleNote with %s", (_, text, expected) => {
    expect(formatSubtitleNote(text)).toBe(expected);
  });

  it.each([
    ["", 320],
    ["one line", 96 + 27],
    ["x".repeat(90), 96 + 27],
    ["x".repeat(91), 96 + 54],
    ["a\n\nb", 96 + 81],
    ["line\n".repeat(2000), 20_000],
  ])("noteEditorHeight of %j is %i", (text, height) => {
    expect(noteEditorHeight(text)).toBe(height);
  });
});
