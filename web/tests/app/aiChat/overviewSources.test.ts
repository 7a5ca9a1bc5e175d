// @vitest-environment node
import { describe, expect, it } from "vitest";
import { overviewSources } from "../../../src/app/aiChat/overviewSources";

const project = (id: string, name: string, extra: Record<string, unknown> = {}) => ({ id, name, createdAt: "", groupIds: [], folderPaths: [], filePaths: [], ...extra });

describe("what the chat overview filters by", () => {
  const paths = ["/lib/Work/Plan.md", "/lib/Home/List.md", "/lib/Loose.md"];
  const projects = [project("w", "Work", { folderPath: "/lib/Work", links: { groupIds: [], folderPaths: [], filePaths: ["/lib/Loose.md"] } }), project("h", "", { folderPath: "/lib/Home" })];

  it("gives each document the Projects it lies in or is linked from, and names every Project", () => {
    const { documents, projects: named } = overviewSources(paths, { projects, fileGroups: [] });
    expect(documents.map((d) => d.projectIds)).toEqual([["w"], ["h"], ["w"]]);
    expect(named).toEqual([{ id: "w", name: "Work" }, { id: "h", name: "h" }]);
  });

  it("counts only where a document lies in an organised library", () => {
    const { documents } = overviewSources(paths, { projects, fileGroups: [], projectLayout: { migrationStatus: "organized" } });
    expect(documents.map((d) => d.projectIds)).toEqual([["w"], ["h"], []]);
  });
});
