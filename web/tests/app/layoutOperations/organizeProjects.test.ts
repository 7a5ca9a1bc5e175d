import { describe, expect, it } from "vitest";
import { FOLDER_MARKER_MISMATCH, OrganizeProjects, organizeSummary, PLAN_INCOMPLETE, planFor, PREPARING } from "../../../src/app/layoutOperations/organizeProjects";
import { RepairNeeded, type LayoutOperation, type LayoutRunner, type Prepared } from "../../../src/app/layoutOperations/runner";

type Rec = Record<string, any>;
const links = (groupIds: string[] = []) => ({ groupIds, folderPaths: [], filePaths: [] });
/** A pending library: Work and Home, Notes linked from both, Drafts from Work only. */
const pending = (): Rec => ({
  homeFolder: "/l",
  projects: [
    { id: "w", name: "Work", createdAt: "x", groupIds: ["n", "d"], folderPaths: [], filePaths: [], links: links(["n", "d"]) },
    { id: "h", name: "Home", createdAt: "x", groupIds: ["n"], folderPaths: [], filePaths: [], links: links(["n"]) },
  ],
  fileGroups: [
    { id: "n", name: "Notes", folderPath: "/l/Notes", filePaths: ["/l/Notes/a.md"] },
    { id: "d", name: "Drafts", folderPath: "/l/Drafts", filePaths: [] },
  ],
  activeProjectIds: [],
  projectLayout: { migrationStatus: "pending", disconnectedGroups: [] },
});

describe("organizing Projects", () => {
  it("asks where a Folder of several Projects goes, then plans and sums up", () => {
    expect(planFor(pending(), "/l")).toMatchObject({ kind: "needs-project-choice", choices: [{ groupId: "n", legacyProjectIds: ["w", "h"] }] });
    const plan = planFor(pending(), "/l", { n: null });
    if (plan?.kind !== "ready") throw new Error("expected a plan");
    expect(organizeSummary(plan)).toBe("Create 2 Project folders, move 2 Folders, leave 1 at the Velmar root, and make a recovery copy.");
    expect(planFor({ ...pending(), projectLayout: { migrationStatus: "organized" } }, "/l")).toBeNull();
  });

  it("names the moved Folders with the separator the setting names", () => {
    const plan = planFor({ ...pending(), layoutFolderSeparator: "—" }, "/l", { n: "h" });
    if (plan?.kind !== "ready") throw new Error("expected a plan");
    expect(plan.groupMoves.map((move) => move.toPath)).toEqual(["/l/Home — Project/Notes — Folder", "/l/Work — Project/Drafts — Folder"]);
  });

  it("refuses an incomplete plan, prepares the organized layout and checks the markers before sending", async () => {
    const ops: LayoutOperation[] = [];
    const runner = { run: async (op: LayoutOperation) => (ops.push(op), false) } as unknown as LayoutRunner;
    const read: string[] = [];
    const applied: unknown[][] = [];
    const organize = new OrganizeProjects({
      applyOrganized: async (...args) => (applied.push(args), () => undefined),
      runner,
      client: { readDirectory: async (path: string) => (read.push(path), {}), entryTokens: { get: (p: string) => `t:${p}` }, organizeProjectLayoutV1: async (args: Rec) => args } as never,
      state: pending,
      library: () => "/l",
    });
    await organize.organize({});
    expect(ops[0]!.refuse!()).toBe(PLAN_INCOMPLETE);
    expect(organize.status.get()).toBe(PREPARING);

    await organize.organize({ n: "h" });
    const op = ops[1]!;
    expect(op.refuse!()).toBeNull();
    expect(op.stateChangedText).toBe("Saved app state changed and cannot be organized safely.");
    expect(await op.plannedRemaps!()).toEqual([
      { fromPath: "/l/Notes", toPath: "/l/Home — Project/Notes -- Folder" },
      { fromPath: "/l/Drafts", toPath: "/l/Work — Project/Drafts -- Folder" },
    ]);
    const scan = { rootPath: "/l", rootEntryToken: "rt", projects: [], groups: [], issues: [] };
    const next = op.change(pending(), scan) as Rec;
    expect(next.projectLayout.migrationStatus).toBe("organized");
    expect(next.fileGroups.map((f: Rec) => [f.id, f.projectId])).toEqual([["n", "h"], ["d", "w"]]);
    const prepared = { scan, documentWrites: [], expectedAppStateRevision: "r", appStateText: "{}" } as unknown as Prepared;
    await op.beforeSend!(prepared);
    // Both Folders lie in the library root: it is read once for both tokens.
    expect(read).toEqual(["/l"]);
    const sent = (await op.send(prepared)) as Rec;
    expect(sent.groups).toContainEqual({ groupId: "n", sourcePath: "/l/Notes", destinationPath: "/l/Home — Project/Notes -- Folder", projectId: "h", expectedEntryToken: "t:/l/Notes" });
    expect(sent.projects).toEqual([{ projectId: "w", folderPath: "/l/Work — Project" }, { projectId: "h", folderPath: "/l/Home — Project" }]);
    // Committed, it is applied in the page with the moves it made: no reload.
    const remaps = await op.plannedRemaps!();
    await op.applyInPlace!({ appStateRevision: "r2" }, prepared, remaps);
    expect(applied).toEqual([[prepared, remaps]]);
    const strayMarker = { ...prepared, scan: { ...scan, groups: [{ id: "n", folderPath: "/l/Elsewhere" }] } } as unknown as Prepared;
    // A marker that no longer matches the plan is not a plain failure: the page enters repair.
    const refusal = op.beforeSend!(strayMarker);
    await expect(refusal).rejects.toThrow(FOLDER_MARKER_MISMATCH);
    await expect(refusal).rejects.toBeInstanceOf(RepairNeeded);
  });
});
