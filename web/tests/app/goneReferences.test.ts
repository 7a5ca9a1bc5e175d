import { describe, expect, it } from "vitest";
import { forgetGoneReferences } from "../../src/app/goneReferences";

const group = (filePaths: string[]) => ({ id: "g1", name: "Notes", folderPath: "/l/Notes", projectId: null, filePaths });

/** Saved lists naming the documents A (gone), B (still there) and C (unreadable, so never named gone). */
const saved = () => ({
  recentFiles: ["/l/A.md", "/l/B.md", "/x/C.md"],
  nextFiles: ["/l/A.md"],
  fileGroups: [group(["/l/Notes/A.md", "/l/B.md"])],
  plannerAssignments: [{ day: "Monday", filePaths: ["/l/A.md", "/x/C.md"], plannerTasks: [{ id: "t", filePath: "/l/A.md" }] }],
  pinnedNotes: [{ id: "n", filePath: "/l/A.md" }],
  favoritesByScope: { __all__: ["/l/A.md", "/l/B.md"] },
  fileAlarms: { "/l/A.md": { at: "2026-01-01T09:00:00.000Z" } },
  homeFolder: "/l",
});

function run(settings: Record<string, unknown>, gone: string[], libraryThere = true) {
  const asked: string[][] = [];
  const patches: Record<string, unknown>[] = [];
  let saves = 0;
  let current = settings;
  const done = forgetGoneReferences({
    settings: () => current,
    library: "/l",
    pathExists: async (path) => path === "/l" && libraryThere,
    findGonePaths: async (paths) => (asked.push([...paths]), paths.filter((path) => gone.includes(path))),
    updateSettings: (patch) => {
      patches.push(patch);
      current = { ...current, ...patch };
    },
    save: async () => void (saves += 1),
  });
  return { done, asked, patches, saves: () => saves, current: () => current };
}

describe("forgetting references to documents deleted while the app was closed", () => {
  it("asks once for every path the saved lists name, drops those known gone from every list and saves", async () => {
    const t = run(saved(), ["/l/A.md", "/l/Notes/A.md"]);
    expect(await t.done).toEqual(["/l/A.md", "/l/Notes/A.md"]);
    expect(t.asked).toEqual([["/l/A.md", "/l/B.md", "/x/C.md", "/l/Notes/A.md"]]);
    expect(t.patches).toHaveLength(1);
    expect(t.current()).toMatchObject({
      recentFiles: ["/l/B.md", "/x/C.md"],
      nextFiles: [],
      fileGroups: [group(["/l/B.md"])],
      plannerAssignments: [{ day: "Monday", filePaths: ["/x/C.md"], plannerTasks: [] }],
      pinnedNotes: [],
      favoritesByScope: { __all__: ["/l/B.md"] },
      fileAlarms: {},
    });
    expect(t.saves()).toBe(1);
  });

  it("leaves everything inside a library folder that is not there, asking only about the rest", async () => {
    const t = run(saved(), ["/l/A.md", "/x/C.md"], false);
    expect(await t.done).toEqual(["/x/C.md"]);
    expect(t.asked).toEqual([["/x/C.md"]]);
    expect(t.current()).toMatchObject({ recentFiles: ["/l/A.md", "/l/B.md"], nextFiles: ["/l/A.md"] });
  });

  it.each([
    ["nothing is gone", saved(), []],
    ["no list names a document", { homeFolder: "/l", recentFiles: [] }, ["/l/A.md"]],
  ])("changes and saves nothing when %s", async (_what, settings, gone) => {
    const t = run(settings, gone);
    expect(await t.done).toEqual([]);
    expect([t.patches, t.saves()]).toEqual([[], 0]);
    expect(t.current()).toBe(settings);
  });
});
