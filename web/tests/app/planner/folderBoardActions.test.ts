// @vitest-environment node
import { describe, expect, it } from "vitest";
import { folderBoardActions } from "../../../src/app/planner/plannerMenu";
import { createStateCell } from "../../../src/stores/activation";
import type { FolderFilterChange } from "../../../src/stores/boards/folderFilter";

function setup() {
  const settings = createStateCell<Record<string, unknown>>({
    projects: [{ id: "p", name: "P", folderPath: "/l/P" }],
    fileGroups: [{ id: "g-in", name: "In", projectId: "p", filePaths: [] }, { id: "g-free", name: "Free", filePaths: [] }],
    boards: [
      { id: "p-default", name: "P", projectId: "p", role: "default", columns: [], createdAt: "" },
      { id: "b-old", name: "Old", groupId: "g-in", columns: [], createdAt: "" },
      { id: "b-retired", name: "Retired", groupId: "g-free", columns: [], createdAt: "", archivedAt: "2026-01-01" },
    ],
  });
  const log: string[] = [];
  const actions = folderBoardActions(
    { settings, setMode: (mode: string) => void log.push(`mode ${mode}`) } as never,
    {
      boards: {
        selectBoard: (id: string) => void log.push(`board ${id}`),
        changeFolderFilter: (change: FolderFilterChange) => void log.push(`filter ${change.kind} ${"item" in change ? change.item : ""}`),
      },
    } as never,
  );
  return { actions, log };
}

describe("a Folder header's board entries", () => {
  it.each([
    ["its old Folder board opens on the board", "openOldCollectionBoard", "g-in", ["board b-old", "mode board"]],
    ["a retired old board opens nothing", "openOldCollectionBoard", "g-free", []],
    ["its Project's board shows only this Folder", "showCollectionOnBoard", "g-in", ["board p-default", "filter only g-in", "mode board"]],
    ["a Folder outside every Project opens the board as it is", "showCollectionOnBoard", "g-free", ["mode board"]],
  ] as const)("%s", async (_, command, folderId, log) => {
    const run = setup();
    await run.actions[command](folderId);
    expect(run.log).toEqual(log);
  });
});
