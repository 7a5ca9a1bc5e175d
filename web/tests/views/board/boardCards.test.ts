// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BoardColumn } from "../../../src/model/appState/types";
import { cardDropIndex, shownCards, type CardFileData } from "../../../src/views/board";

const column: BoardColumn = {
  id: "c",
  name: "To Do",
  filePaths: ["/a.md", "/done.md", "/hidden.md"],
  taskRefs: [{ taskId: "t1", filePath: "/tasks.md" }, { taskId: "gone", filePath: "/tasks.md" }, { taskId: "t2", filePath: "/unloaded.md" }],
  cardOrder: [],
};
const data: Record<string, CardFileData> = {
  "/done.md": { todoDone: true },
  "/tasks.md": { tasks: [{ id: "t1", content: "Write", completed: true }, { id: "gone", content: "x", deleted: true }] },
};
const visible = (path: string) => path !== "/hidden.md";

describe("cards shown in a column", () => {
  it.each([
    [false, ["a", "done", "Write", ""], [0, 1, 3, 5]],
    [true, ["a", ""], [0, 5]],
  ])("with Hide Done %s: hidden files and deleted tasks go, positions stay those of the full list", (hideDone, labels, indices) => {
    const shown = shownCards(column, (path) => data[path], hideDone, visible);
    expect(shown.map((s) => s.label)).toEqual(labels);
    expect(shown.map((s) => s.index)).toEqual(indices);
  });

  it("a drop past the last shown card lands right after it, before hidden later cards", () => {
    const shown = shownCards({ ...column, taskRefs: [] }, (path) => data[path], true, visible);
    expect(shown.map((s) => s.index)).toEqual([0]);
    expect(cardDropIndex(shown, 0, 3)).toBe(0);
    expect(cardDropIndex(shown, 1, 3)).toBe(1);
    expect(cardDropIndex([], 0, 3)).toBe(3);
  });
});
