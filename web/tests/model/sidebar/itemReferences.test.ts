import { describe, expect, it } from "vitest";
import { followItemMove } from "../../../src/model/sidebar";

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

  it("nothing refers to it: no change", () => {
    expect(followItemMove(data, "notes", "n9", "/a.md", "/b.md")).toEqual({});
    expect(followItemMove({}, "tasks", "t1", "/a.md", "/b.md")).toEqual({});
  });
});
