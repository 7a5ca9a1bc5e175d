// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BoardCard, BoardColumn, BoardRecord } from "../../../src/model/appState";
import { archiveEmptyFolderBoards, columnCards, defaultColumns, dropMissingTaskCards, moveCard, removeCard, withColumnCards } from "../../../src/model/planner";

const file = (filePath: string): BoardCard => ({ kind: "file", filePath });
const task = (taskId: string, filePath = "/t.md"): BoardCard => ({ kind: "task", taskId, filePath });
const column = (id: string, cards: BoardCard[]): BoardColumn => withColumnCards({ id, name: id, filePaths: [], taskRefs: [], cardOrder: [] }, cards);
const board = (...columns: BoardColumn[]): BoardRecord => ({ id: "b", name: "B", createdAt: "", columns });
const order = (b: BoardRecord) => b.columns.map((c) => columnCards(c).map((card) => (card.kind === "file" ? card.filePath : card.taskId)));

describe("column cards", () => {
  it("follows the stored order, then adds unlisted files before tasks, without duplicates", () => {
    const col: BoardColumn = {
      id: "c", name: "C", filePaths: ["/a.md", "/b.md", "/a.md"], taskRefs: [{ taskId: "t1", filePath: "/t.md" }],
      cardOrder: [task("t1"), file("/b.md"), file("/gone.md"), file("/b.md")],
    };
    expect(columnCards(col)).toEqual([task("t1"), file("/b.md"), file("/a.md")]);
  });

  it("leaves a column untouched when its order does not change", () => {
    const col = column("c", [file("/a.md"), task("t")]);
    expect(withColumnCards(col, columnCards(col))).toBe(col);
  });
});

describe("moveCard", () => {
  const start = () => board(column("todo", [file("/a.md"), file("/b.md"), file("/c.md")]), column("done", [file("/d.md")]));

  it.each([
    ["later in its own column lands where dropped", { card: file("/a.md"), sourceColumnId: "todo", targetColumnId: "todo", index: 2 }, [["/b.md", "/a.md", "/c.md"], ["/d.md"]]],
    ["earlier in its own column", { card: file("/c.md"), sourceColumnId: "todo", targetColumnId: "todo", index: 0 }, [["/c.md", "/a.md", "/b.md"], ["/d.md"]]],
    ["to another column at a clamped index", { card: file("/b.md"), sourceColumnId: "todo", targetColumnId: "done", index: 99 }, [["/a.md", "/c.md"], ["/d.md", "/b.md"]]],
    ["a new file without a source", { card: file("/n.md"), targetColumnId: "done", index: -3 }, [["/a.md", "/b.md", "/c.md"], ["/n.md", "/d.md"]]],
    ["an existing file added elsewhere moves it", { card: file("/a.md"), targetColumnId: "done", index: 1 }, [["/b.md", "/c.md"], ["/d.md", "/a.md"]]],
  ])("moves a card %s", (_, move, expected) => {
    expect(order(moveCard(start(), move))).toEqual(expected);
  });

  it.each([
    ["a missing source column", { card: file("/a.md"), sourceColumnId: "nope", targetColumnId: "done", index: 0 }],
    ["a source column not holding the card", { card: file("/a.md"), sourceColumnId: "done", targetColumnId: "done", index: 0 }],
    ["a missing target column", { card: file("/a.md"), sourceColumnId: "todo", targetColumnId: "nope", index: 0 }],
    ["a move to its own place", { card: file("/b.md"), sourceColumnId: "todo", targetColumnId: "todo", index: 2 }],
  ])("ignores %s", (_, move) => {
    const b = start();
    expect(moveCard(b, move)).toBe(b);
  });

  // Columns as they come from disk: an order never written, a repeated path, an entry for a card since gone.
  const stored = (): BoardRecord => board(
    { id: "todo", name: "todo", filePaths: ["/a.md", "/b.md", "/a.md"], taskRefs: [], cardOrder: [] },
    { id: "done", name: "done", filePaths: ["/d.md"], taskRefs: [{ taskId: "t", filePath: "/t.md" }], cardOrder: [file("/gone.md"), task("t")] },
  );

  it.each([
    ["a drop at its own place", (b: BoardRecord) => moveCard(b, { card: file("/b.md"), sourceColumnId: "todo", targetColumnId: "todo", index: 1 })],
    ["removing a card the column does not hold", (b: BoardRecord) => removeCard(b, "done", file("/a.md"))],
    ["dropping tasks when every task exists", (b: BoardRecord) => dropMissingTaskCards(b, () => true)],
  ])("leaves stored columns alone for %s", (_, change) => {
    const b = stored();
    expect(change(b)).toBe(b);
  });

  it("rewrites only the columns whose cards change", () => {
    const b = stored();
    const next = moveCard(b, { card: file("/d.md"), sourceColumnId: "done", targetColumnId: "done", index: 0 });
    expect(order(next)).toEqual([["/a.md", "/b.md"], ["/d.md", "t"]]);
    expect(next.columns[0]).toBe(b.columns[0]);
  });

  it("removes a card from one column only and drops tasks that no longer exist", () => {
    const b = board(column("x", [file("/a.md"), task("t1"), task("t2")]), column("y", [file("/a.md")]));
    expect(order(removeCard(b, "x", file("/a.md")))).toEqual([["t1", "t2"], ["/a.md"]]);
    expect(order(dropMissingTaskCards(b, (id) => id === "t2"))).toEqual([["/a.md", "t2"], ["/a.md"]]);
  });
});

describe("empty Folder boards", () => {
  const folderBoard = (id: string, extra: Partial<BoardRecord> = {}): BoardRecord => ({ id, name: id, createdAt: "", groupId: `g-${id}`, columns: defaultColumns(id), ...extra });
  it("are archived once empty; boards with cards, archived ones and boards of no Folder stay as they are", () => {
    const withCard = folderBoard("full");
    withCard.columns[1] = { ...withCard.columns[1]!, taskRefs: [{ taskId: "t", filePath: "/a.md" }] };
    const archived = folderBoard("old", { archivedAt: "2025-01-01T00:00:00.000Z" });
    const project: BoardRecord = { id: "p", name: "p", createdAt: "", projectId: "p", columns: defaultColumns("p") };
    const boards = [folderBoard("empty"), withCard, archived, project];
    const next = archiveEmptyFolderBoards(boards, "2026-03-04T00:00:00.000Z");
    expect(next.map((b) => b.archivedAt ?? null)).toEqual(["2026-03-04T00:00:00.000Z", null, "2025-01-01T00:00:00.000Z", null]);
    expect(next.slice(1).every((b, i) => b === boards[i + 1])).toBe(true);
    expect(archiveEmptyFolderBoards(next, "later")).toBe(next);
  });
});
