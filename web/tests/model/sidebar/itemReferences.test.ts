import { describe, expect, it } from "vitest";
import { followItemMove, forgetDeletedItems, purgedFromTrash } from "../../../src/model/sidebar";

const day = (tasks: { taskId: string; filePath: string }[]) => [{ day: "Monday", filePaths: [], plannerTasks: tasks, boardColumns: [] }];

describe("references following an item to another document", () => {
  const data = {
    pinnedTasks: [{ id: "t1", filePath: "/a.md", snoozedUntil: "2026-03-05" }, { id: "t1", filePath: "/c.md" }],
    pinnedNotes: [{ id: "n1", filePath: "/a.md" }],
    pinnedResources: [{ id: "r1", filePath: "/a.md" }],
    plannerAssignments: day([{ taskId: "t1", filePath: "/a.md" }, { taskId: "t2", filePath: "/a.md" }]),
    weeklyPlannerData: { "2026-03-02": day([{ taskId: "t1", filePath: "/a.md" }]), "2026-03-09": day([]) },
  };

  it("a task: its pin from that document and its planner places, default and weekly, and nothing else", () => {
    const patch = followItemMove(data, "tasks", "t1", "/a.md", "/b.md");
    expect(patch.pinnedTasks).toEqual([{ id: "t1", filePath: "/b.md", snoozedUntil: "2026-03-05" }, { id: "t1", filePath: "/c.md" }]);
    expect(patch.plannerAssignments).toEqual(day([{ taskId: "t1", filePath: "/b.md" }, { taskId: "t2", filePath: "/a.md" }]));
    expect(patch.weeklyPlannerData).toEqual({ "2026-03-02": day([{ taskId: "t1", filePath: "/b.md" }]), "2026-03-09": data.weeklyPlannerData["2026-03-09"] });
    expect(Object.keys(patch).sort()).toEqual(["pinnedTasks", "plannerAssignments", "weeklyPlannerData"]);
  });

  it("a resource: its pin and its linked note's pin", () => {
    expect(followItemMove(data, "resources", "r1", "/a.md", "/b.md", "n1")).toEqual({
      pinnedResources: [{ id: "r1", filePath: "/b.md" }],
      pinnedNotes: [{ id: "n1", filePath: "/b.md" }],
    });
  });

  it("a resource waiting for its file: its placeholder names the new document, others stay", () => {
    const ghost = (documentPath: string, resourceId: string) => ({ id: `g-${documentPath}-${resourceId}`, documentPath, resourceId, originalPath: "/old/Photo.png", kind: "file", title: "Photo", reason: "excluded_from_transfer" });
    const withGhosts = { ...data, resourceGhosts: [ghost("/a.md", "r1"), ghost("/a.md", "r2"), ghost("/c.md", "r1")] };
    expect(followItemMove(withGhosts, "resources", "r1", "/a.md", "/b.md").resourceGhosts).toEqual([
      { ...ghost("/a.md", "r1"), documentPath: "/b.md" },
      ghost("/a.md", "r2"),
      ghost("/c.md", "r1"),
    ]);
    expect(followItemMove(withGhosts, "notes", "r1", "/a.md", "/b.md")).toEqual({});
  });

  it("nothing refers to it: no change", () => {
    expect(followItemMove(data, "notes", "n9", "/a.md", "/b.md")).toEqual({});
    expect(followItemMove({}, "tasks", "t1", "/a.md", "/b.md")).toEqual({});
  });
});

describe("references of items deleted for good", () => {
  const data = {
    pinnedTasks: [{ id: "t1", filePath: "/a.md", snoozedUntil: "2026-03-05" }, { id: "t1", filePath: "/c.md" }, { id: "t2", filePath: "/a.md" }],
    pinnedNotes: [{ id: "n1", filePath: "/a.md" }],
    pinnedResources: [{ id: "r1", filePath: "/a.md" }],
    resourceGhosts: [{ documentPath: "/a.md", resourceId: "r1" }, { documentPath: "/c.md", resourceId: "r1" }, { documentPath: "/a.md", resourceId: "r2" }],
    plannerAssignments: day([{ taskId: "t1", filePath: "/a.md" }, { taskId: "t1", filePath: "/c.md" }]),
    weeklyPlannerData: { "2026-03-02": day([{ taskId: "t1", filePath: "/a.md" }]), "2026-03-09": day([]) },
  };

  it.each([
    ["tasks", ["t1"], {
      pinnedTasks: [{ id: "t1", filePath: "/c.md" }, { id: "t2", filePath: "/a.md" }],
      plannerAssignments: day([{ taskId: "t1", filePath: "/c.md" }]),
      weeklyPlannerData: { "2026-03-02": day([]), "2026-03-09": data.weeklyPlannerData["2026-03-09"] },
    }],
    ["notes", ["n1"], { pinnedNotes: [] }],
    ["resources", ["r1"], { pinnedResources: [], resourceGhosts: [{ documentPath: "/c.md", resourceId: "r1" }, { documentPath: "/a.md", resourceId: "r2" }] }],
    ["tasks", ["t9"], {}],
    ["tasks", [], {}],
  ] as const)("%s %j: their pins of that document, a resource's placeholders and a task's planner places go, nothing else", (area, ids, expected) => {
    expect(forgetDeletedItems(data, area, "/a.md", ids)).toEqual(expected);
  });

  it("only trashed items that a change took out count as deleted for good", () => {
    const item = (id: string, deleted = false) => ({ id, createdAt: new Date(0), ...(deleted ? { deleted: true } : {}) });
    const before = { notes: [item("n1", true), item("n2")], tasks: [item("t1", true), item("t2", true)] };
    // Notes: a live note taken out is no purge. Tasks: untouched by the change.
    expect(purgedFromTrash(before, { notes: [] })).toEqual([{ area: "notes", itemIds: ["n1"] }]);
    expect(purgedFromTrash(before, { tasks: [item("t2", true)] })).toEqual([{ area: "tasks", itemIds: ["t1"] }]);
    expect(purgedFromTrash(before, { notes: before.notes })).toEqual([]);
  });
});
