import { afterEach, describe, expect, it } from "vitest";
import { DROP_DAY_CLASS, DROP_DOCUMENT_CLASS, documentAt, markDropDay, markDropDocument, moveItemToDocument, type ItemMoveDeps } from "../../src/app/panelItemMoves";
import type { BoardRecord } from "../../src/model/appState/types";
import { columnCards, defaultColumns } from "../../src/model/planner";

const original = document.elementFromPoint;
afterEach(() => {
  document.elementFromPoint = original;
  document.body.innerHTML = "";
});

describe("the document a dragged side-panel item is over", () => {
  it("is marked unless it is the item's own document or no Markdown file, and the mark goes when the drag ends", () => {
    document.body.innerHTML = `
      <div data-drag-path="/lib/Other.md"><span id="other">Other</span></div>
      <div data-drag-path="/lib/Own.md"><span id="own">Own</span></div>
      <div data-drag-path="/lib/photo.png"><span id="photo">photo</span></div>`;
    const over = (id: string) => (document.elementFromPoint = () => document.getElementById(id));
    const marked = () => [...document.querySelectorAll(`.${DROP_DOCUMENT_CLASS}`)].map((row) => (row as HTMLElement).dataset.dragPath);

    over("other");
    expect(documentAt({ x: 1, y: 1 })).toBe("/lib/Other.md");
    markDropDocument("/lib/Own.md", { x: 1, y: 1 });
    expect(marked()).toEqual(["/lib/Other.md"]);
    over("own");
    markDropDocument("/lib/Own.md", { x: 1, y: 1 });
    expect(marked()).toEqual([]);
    over("photo");
    markDropDocument("/lib/Own.md", { x: 1, y: 1 });
    expect(marked()).toEqual([]);
    over("other");
    markDropDocument("/lib/Own.md", { x: 1, y: 1 });
    markDropDocument("/lib/Own.md", null);
    expect(marked()).toEqual([]);
  });

  it("marks the planner day a dragged task is over, one at a time, and clears it when the drag ends", () => {
    document.body.innerHTML = `<div data-planner-day="Monday"><span id="mon">x</span></div><div data-planner-day="Tuesday"><span id="tue">y</span></div>`;
    const marked = () => [...document.querySelectorAll(`.${DROP_DAY_CLASS}`)].map((day) => (day as HTMLElement).dataset.plannerDay);
    document.elementFromPoint = () => document.getElementById("mon");
    markDropDay({ x: 1, y: 1 });
    expect(marked()).toEqual(["Monday"]);
    document.elementFromPoint = () => document.getElementById("tue");
    markDropDay({ x: 1, y: 1 });
    expect(marked()).toEqual(["Tuesday"]);
    markDropDay(null);
    expect(marked()).toEqual([]);
  });
});

describe("moving a task to another document", () => {
  const taskCard = { kind: "task" as const, taskId: "task-1", filePath: "/lib/A/one.md" };
  const boardWith = (id: string, groupId: string) => {
    const columns = defaultColumns(id);
    columns[0] = { ...columns[0]!, taskRefs: [{ taskId: "task-1", filePath: "/lib/A/one.md" }], cardOrder: [taskCard] };
    return { id, name: id, createdAt: "", role: "linked-group", groupId, columns } as BoardRecord;
  };

  it("takes its card along on boards that show the target and off those that do not", async () => {
    const data: Record<string, any> = {
      "/lib/A/one.md": { tasks: [{ id: "task-1", content: "Call", completed: false, createdAt: new Date(0) }], notes: [], resources: [] },
      "/lib/B/two.md": { tasks: [], notes: [], resources: [] },
    };
    let settings: Record<string, unknown> = {
      projects: [],
      fileGroups: [
        { id: "a", name: "A", filePaths: ["/lib/A/one.md"], createdAt: new Date(0) },
        { id: "both", name: "Both", filePaths: ["/lib/A/one.md", "/lib/B/two.md"], createdAt: new Date(0) },
      ],
      boards: [boardWith("board-a", "a"), boardWith("board-both", "both")],
    };
    const deps: ItemMoveDeps = {
      documents: {
        loadDocumentData: async (path: string) => data[path],
        updateDocumentMetadataAndFlush: async (path: string, change: (current: any) => any) => void (data[path] = change(data[path])),
        updateFileData: () => undefined,
      } as unknown as ItemMoveDeps["documents"],
      history: { record: () => undefined, handle: () => () => undefined, provide: () => () => undefined } as unknown as ItemMoveDeps["history"],
      settings: () => settings,
      updateSettings: (patch) => void (settings = { ...settings, ...patch }),
      showErrorToast: () => undefined,
      log: () => undefined,
    };
    expect(await moveItemToDocument(deps, "tasks", "/lib/A/one.md", "/lib/B/two.md", "task-1")).toBe(true);
    const cards = (id: string) => columnCards((settings.boards as BoardRecord[]).find((b) => b.id === id)!.columns[0]!);
    expect(cards("board-both")).toEqual([{ ...taskCard, filePath: "/lib/B/two.md" }]);
    expect(cards("board-a")).toEqual([]);
  });
});
