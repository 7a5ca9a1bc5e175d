import { describe, expect, it } from "vitest";
import { withProjectOrder } from "../../../src/app/layoutOperations/ProjectsPickerHost";

describe("reordering Projects", () => {
  it("orders the saved mirror and the layout record alike, so the layout check still passes", () => {
    const projects = [{ id: "a" }, { id: "b" }, { id: "c" }];
    const next = withProjectOrder({ projects, projectLayout: { migrationStatus: "organized", projects } }, ["c", "a", "b"]);
    expect((next.projects as { id: string }[]).map((p) => p.id)).toEqual(["c", "a", "b"]);
    expect((next.projectLayout as { projects: { id: string }[] }).projects.map((p) => p.id)).toEqual(["c", "a", "b"]);
    expect((next.projectLayout as Record<string, unknown>).migrationStatus).toBe("organized");
  });
});
