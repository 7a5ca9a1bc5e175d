// @vitest-environment node
import { describe, expect, it } from "vitest";
import { organizePlan } from "../../../src/model/projectLayout";
import { group, links, project } from "./fixtures";

const root = "/lib";

describe("organise plan", () => {
  it.each([
    ["keeps a Group folder that already names it", "Plans", "/lib/Plans — Group", "/lib/Plans — Group"],
    ["renames a Group whose name changed", "Ideas", "/lib/Plans — Group", "/lib/Ideas -- Folder"],
    ["names an unsuffixed folder anew", "Plans", "/lib/Plans", "/lib/Plans -- Folder"],
  ])("%s", (_, name, from, to) => {
    const plan = organizePlan({ rootPath: root, projects: [], fileGroups: [group("g", { name, folderPath: from, filePaths: [`${from}/a.md`] })], activeProjectIds: [] });
    if (plan.kind !== "ready") throw new Error(plan.kind);
    expect(plan.layout.fileGroups[0]!.folderPath).toBe(to);
    expect(plan.layout.fileGroups[0]!.filePaths).toEqual([`${to}/a.md`]);
    expect(plan.groupMoves).toEqual(from === to ? [] : [{ groupId: "g", fromPath: from, toPath: to, projectId: null }]);
  });

  const twoOwners = {
    rootPath: root,
    projects: [
      project("a", { name: "Alpha", groupIds: ["g"], folderPaths: [], filePaths: ["/lib/G — Group/n.md", "/elsewhere.md"] }),
      project("b", { name: "Beta", folderPath: "/lib/Beta -- Project", groupIds: ["g"], folderPaths: [], filePaths: [] }),
    ],
    fileGroups: [group("g", { name: "G", filePaths: ["/lib/G — Group/n.md"] })],
    activeProjectIds: ["b", "b", "gone"],
  };

  it("asks for a choice when several Projects list a Group, and plans nothing else", () => {
    expect(organizePlan(twoOwners)).toEqual({ kind: "needs-project-choice", choices: [{ groupId: "g", groupName: "G", legacyProjectIds: ["a", "b"] }] });
    expect(organizePlan({ ...twoOwners, projectIdByGroup: { g: "unknown" } }).kind).toBe("needs-project-choice");
  });

  it("moves the Group into the chosen Project's folder and carries the links over", () => {
    const plan = organizePlan({ ...twoOwners, projectIdByGroup: { g: "a" } });
    if (plan.kind !== "ready") throw new Error(plan.kind);
    expect(plan.projectFolders).toEqual([
      { projectId: "a", folderPath: "/lib/Alpha — Project" },
      { projectId: "b", folderPath: "/lib/Beta -- Project" },
    ]);
    expect(plan.groupMoves).toEqual([{ groupId: "g", fromPath: "/lib/G — Group", toPath: "/lib/Alpha — Project/G — Group", projectId: "a" }]);
    const [a, b] = plan.layout.projects;
    // the Group now lies in Alpha, so Alpha's links to it and its file are redundant
    expect(a!.links).toEqual(links({ filePaths: ["/elsewhere.md"] }));
    expect(b!.links).toEqual(links({ groupIds: ["g"] }));
    expect(b!.groupIds).toEqual(["g"]);
    expect(plan.layout.activeProjectIds).toEqual(["b"]);
    expect(plan.layout).toMatchObject({ version: 1, migrationStatus: "organized", disconnectedGroups: [] });
  });

  it("takes the root when the choice is null", () => {
    const plan = organizePlan({ ...twoOwners, projectIdByGroup: { g: null } });
    expect(plan.kind === "ready" && plan.layout.fileGroups[0]).toMatchObject({ projectId: null, folderPath: "/lib/G — Group" });
  });

  it("keeps a Group that already lies directly in its Project's folder", () => {
    const plan = organizePlan({
      rootPath: root,
      projects: [project("p", { name: "P", folderPath: "/lib/P -- Project" })],
      fileGroups: [group("g", { name: "G", projectId: "p", folderPath: "/lib/P -- Project/G -- Folder" })],
      activeProjectIds: [],
    });
    expect(plan.kind === "ready" && plan.groupMoves).toEqual([]);
    expect(plan.kind === "ready" && plan.layout.fileGroups[0]!.projectId).toBe("p");
  });

  it("uses the chosen separator and leaves the inputs untouched", () => {
    const input = { rootPath: root, projects: [], fileGroups: [group("g", { name: "Renamed", folderPath: "/lib/Old — Group" })], activeProjectIds: [], separator: "—" as const };
    const before = structuredClone(input);
    const plan = organizePlan(input);
    expect(plan.kind === "ready" && plan.groupMoves).toEqual([{ groupId: "g", fromPath: "/lib/Old — Group", toPath: "/lib/Renamed — Folder", projectId: null }]);
    expect(input).toEqual(before);
  });

  it("counts a Group without a folder as lying in its older folder at the root", () => {
    const plan = organizePlan({ rootPath: root, projects: [], fileGroups: [group("g", { name: "New" })], activeProjectIds: [] });
    expect(plan.kind === "ready" && plan.layout.fileGroups[0]!.folderPath).toBe("/lib/New — Group");
    expect(plan.kind === "ready" && plan.groupMoves).toEqual([]);
  });
});
