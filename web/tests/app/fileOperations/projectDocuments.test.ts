// Done flags, a Project's Overview and connecting a single file.
import { describe, expect, it } from "vitest";
import { setDone, withDone } from "../../../src/app/fileOperations/done";
import { defaultOverviewName, openOverview, OVERVIEW_FAILED, OVERVIEW_NEEDS_FOLDER, projectNeedingOverview, type OverviewDeps } from "../../../src/app/fileOperations/overview";
import { connectFile, CONNECT_FILE_FAILED } from "../../../src/app/fileOperations/connect";
import type { DocumentData } from "../../../src/stores/activation";
import { fileWorld } from "./fileWorld";

const NOW = new Date("2026-03-05T10:00:00.000Z");

describe("Done flags", () => {
  it("marks documents done with the time, undoably, and unmarks them without a time", async () => {
    const docs: Record<string, DocumentData> = { "/a.md": { todoDone: false } as DocumentData, "/b.md": { todoDone: true, todoDoneAt: "2026-01-01T00:00:00.000Z" } as DocumentData };
    const world = fileWorld([]);
    const deps = {
      ...world,
      changeMetadata: async (path: string, change: (m: DocumentData) => DocumentData) => {
        if (!docs[path]) throw new Error("missing");
        docs[path] = change(docs[path]!);
      },
      now: () => NOW,
      routeError: (_error: unknown, path: string) => void world.toasts.push(`routed ${path}`),
    };
    await setDone(deps, ["/a.md", "/gone.md", "/b.md"], true);
    expect(docs["/a.md"]).toEqual({ todoDone: true, todoDoneAt: NOW.toISOString() });
    expect(world.toasts).toEqual(["routed /gone.md"]);
    expect(world.recorded.map((r) => [r.entry, r.message])).toEqual([
      [{ type: "todoDone", undoId: "id-1", filePath: "/a.md", previousDone: false, nextDone: true }, undefined],
      [{ type: "todoDone", undoId: "id-2", filePath: "/b.md", previousDone: true, previousDoneAt: "2026-01-01T00:00:00.000Z", nextDone: true }, "Marked as done"],
    ]);
    await setDone(deps, ["/a.md"], false);
    expect(docs["/a.md"]).toEqual({ todoDone: false });
    expect(world.recorded.at(-1)!.message).toBe("Marked as not done");
    expect(withDone({ todoDone: false } as DocumentData, true, NOW)).toEqual({ todoDone: true, todoDoneAt: NOW.toISOString() });
  });
});

describe("a Project's Overview", () => {
  it.each([
    ["Plans", "Plans.md"],
    ["  a/b\\c:d  ", "a-b-c-d.md"],
    ["..hidden", "hidden.md"],
    ["  ", "Overview.md"],
    ["...", "Overview.md"],
  ])("names the Overview of %j %j", (name, file) => {
    expect(defaultOverviewName(name)).toBe(file);
  });

  function overviewWorld(files: string[], project: Record<string, unknown>) {
    const world = fileWorld(files, { projects: [{ id: "p", name: "Big Plan", ...project }] });
    const opened: string[] = [];
    const deps: OverviewDeps = {
      ...world,
      createUnique: async (folder, name) => {
        world.disk.add(`${folder}/${name}`);
        return { path: `${folder}/${name}` };
      },
      placeInTree: () => undefined,
      activate: async (path) => void opened.push(path),
    };
    return { world, deps, opened };
  }

  it("opens the kept Overview, adopts a file of the Project's name, or creates it, and remembers it", async () => {
    const kept = overviewWorld(["/lib/P/Notes.md"], { folderPath: "/lib/P", overviewFile: "Notes.md" });
    expect(await openOverview(kept.deps, "p")).toBe("/lib/P/Notes.md");
    expect(kept.opened).toEqual(["/lib/P/Notes.md"]);

    const adopted = overviewWorld(["/lib/P/Big Plan.md"], { folderPath: "/lib/P", overviewFile: "Gone.md" });
    expect(await openOverview(adopted.deps, "p")).toBe("/lib/P/Big Plan.md");
    expect(adopted.world.disk.size).toBe(1);
    expect((adopted.world.settings().projects as { overviewFile: string }[])[0]!.overviewFile).toBe("Big Plan.md");

    const created = overviewWorld([], { folderPath: "/lib/P" });
    expect(await openOverview(created.deps, "p")).toBe("/lib/P/Big Plan.md");
    expect(created.world.disk).toEqual(new Set(["/lib/P/Big Plan.md"]));
  });

  it("asks to organize a Project without a folder, and says so when the Overview cannot be made", async () => {
    const bare = overviewWorld([], { folderPath: "" });
    expect(await openOverview(bare.deps, "p")).toBeNull();
    expect(bare.world.toasts).toEqual([OVERVIEW_NEEDS_FOLDER]);
    const failing = overviewWorld([], { folderPath: "/lib/P" });
    failing.deps.createUnique = async () => null;
    expect(await openOverview(failing.deps, "p")).toBeNull();
    expect(failing.world.toasts).toEqual([OVERVIEW_FAILED]);
  });
});

describe("the empty editor's Create Overview", () => {
  const tree = [{ name: "P", path: "/lib/P", type: "folder" as const, children: [{ name: "Notes.md", path: "/lib/P/Notes.md", type: "file" as const }] }];
  const projects = [
    { id: "p", name: "P", folderPath: "/lib/P", overviewFile: "Notes.md" },
    { id: "q", name: "Q", folderPath: "/lib/Q" },
    { id: "r", name: "R", folderPath: "" },
  ];
  it.each([
    ["a selected Project without an Overview", ["q"], "q"],
    ["a selected Project whose Overview the tree lists", ["p"], null],
    ["a selected Project whose Overview file is not in the tree", ["p"], "p", []],
    ["a selected Project without a folder", ["r"], null],
    ["two selected Projects", ["p", "q"], null],
    ["a selection naming a Project that is gone", ["gone", "q"], "q"],
    ["no selection", [], null],
  ])("is offered for %s", (_case, activeProjectIds, expected, shownTree: unknown[] = tree) => {
    expect(projectNeedingOverview({ projects, activeProjectIds }, () => shownTree as typeof tree)).toBe(expected);
  });
});

describe("connecting a single file", () => {
  function connectWorld(picked: unknown, tree: unknown[] = []) {
    const world = fileWorld([], { fileTree: tree });
    const seen: string[] = [];
    const deps = {
      ...world,
      pickSingleFileGrant: async () => {
        if (picked instanceof Error) throw picked;
        return picked;
      },
      select: (path: string) => void seen.push(`select ${path}`),
      loadData: async (path: string) => void seen.push(`load ${path}`),
      verifyGrants: async () => void seen.push("verify"),
    };
    return { world, deps, seen };
  }

  it("adds the chosen file to the tree once, selects it and loads it", async () => {
    const { world, deps, seen } = connectWorld({ path: "/elsewhere/Note.md" });
    expect(await connectFile(deps)).toBe("/elsewhere/Note.md");
    expect(await connectFile(deps)).toBe("/elsewhere/Note.md");
    expect(world.settings().fileTree).toEqual([{ name: "Note.md", path: "/elsewhere/Note.md", type: "file" }]);
    expect(seen).toEqual(["select /elsewhere/Note.md", "load /elsewhere/Note.md", "verify", "select /elsewhere/Note.md", "load /elsewhere/Note.md", "verify"]);
  });

  it("does nothing when the dialog is cancelled, and says so when the picker fails", async () => {
    const cancelled = connectWorld(null);
    expect(await connectFile(cancelled.deps)).toBeNull();
    expect(cancelled.seen).toEqual([]);
    const failed = connectWorld(new Error("portal gone"));
    expect(await connectFile(failed.deps)).toBeNull();
    expect(failed.world.toasts).toEqual([CONNECT_FILE_FAILED]);
  });
});

describe("folders added to the tree", () => {
  it("links them to the chosen Projects (both link lists), makes the last current, selects them and checks grants", async () => {
    const { foldersAdded } = await import("../../../src/app/fileOperations/connect");
    const world = fileWorld([], {
      projects: [
        { id: "p", links: { groupIds: [], folderPaths: ["/w"], filePaths: [] }, folderPaths: ["/w"] },
        { id: "old", folderPaths: [] },
        { id: "other", folderPaths: [] },
      ],
    });
    const seen: string[] = [];
    await foldersAdded(
      {
        ...world,
        selectedProjects: () => ["p", "old"],
        select: (paths) => void seen.push(paths.join(",")),
        verifyGrants: async () => void seen.push("verify"),
        askToName: (folders) => void seen.push(`name ${folders.map((folder) => folder.folderName).join(",")}`),
      },
      ["/w", "/v"],
    );
    expect(world.settings().currentFolder).toBe("/v");
    expect(world.settings().projects).toEqual([
      { id: "p", links: { groupIds: [], folderPaths: ["/w", "/v"], filePaths: [] }, folderPaths: ["/w", "/v"] },
      { id: "old", folderPaths: ["/w", "/v"] },
      { id: "other", folderPaths: [] },
    ]);
    expect(seen).toEqual(["/w,/v", "verify"]);
  });

  it("asks each folder without a Markdown document for its first one; a flat folder looks at its own files only", async () => {
    const { foldersAdded } = await import("../../../src/app/fileOperations/connect");
    const deep = { name: "sub", path: "/x/sub", type: "folder", children: [{ name: "n.md", path: "/x/sub/n.md", type: "file" }] };
    const world = fileWorld([], {
      fileTree: [
        { name: "w", path: "/w", type: "folder", children: [{ name: "a.md", path: "/w/a.md", type: "file" }] },
        { name: "x", path: "/x", type: "folder", mode: "tree", children: [deep] },
        { name: "v", path: "/v", type: "folder", mode: "flat", children: [{ ...deep, path: "/v/sub" }, { name: "p.png", path: "/v/p.png", type: "file" }] },
      ],
    });
    const asked: string[] = [];
    const deps = { ...world, selectedProjects: () => [], select: () => undefined, verifyGrants: async () => undefined };
    await foldersAdded({ ...deps, askToName: (folders) => void asked.push(...folders.map((folder) => folder.folderPath)) }, ["/w", "/x", "/v"]);
    expect(asked).toEqual(["/v"]);
  });

  it("asks a Folder added before the reload only while that Folder is still there", async () => {
    const { askPendingStarter } = await import("../../../src/app/fileOperations/connect");
    const asked: string[] = [];
    const ask = (folders: readonly { folderPath: string }[]) => void asked.push(...folders.map((folder) => folder.folderPath));
    const settings = { fileGroups: [{ id: "g", folderPath: "/lib/Trips" }] };
    askPendingStarter(settings, { folderPath: "/lib/Trips", folderName: "Trips" }, ask);
    askPendingStarter(settings, { folderPath: "/lib/Gone", folderName: "Gone" }, ask);
    askPendingStarter(settings, null, ask);
    expect(asked).toEqual(["/lib/Trips"]);
  });
});

describe("a single folder chosen with one Project", () => {
  const settings = { projects: [{ id: "p", name: "P", folderPath: "/lib/P" }, { id: "q", name: "Q" }] };
  // `asked` the move question, `added` as a Folder, or connected as a tree root.
  it.each([
    ["a folder elsewhere, one Project chosen", ["p"], "/else/Trip", "adopt", ["ask Trip P", "add /else/Trip p"], "adopted"],
    ["a folder elsewhere, only connected", ["p"], "/else/Trip", "connect", ["ask Trip P"], "connect"],
    ["a folder elsewhere, the question cancelled", ["p"], "/else/Trip", null, ["ask Trip P"], null],
    ["a folder already directly inside the Project's folder", ["p"], "/lib/P/Trip", null, ["add /lib/P/Trip p"], "adopted"],
    ["a folder deeper inside the Project's folder", ["p"], "/lib/P/Trip/Day", "adopt", ["ask Day P", "add /lib/P/Trip/Day p"], "adopted"],
    ["no Project chosen", [], "/else/Trip", "adopt", [], "connect"],
    ["two Projects chosen", ["p", "q"], "/else/Trip", "adopt", [], "connect"],
    ["a Project without a folder", ["q"], "/else/Trip", "adopt", [], "connect"],
    ["the Project's own folder", ["p"], "/lib/P", "adopt", [], "connect"],
  ] as const)("%s", async (_what, chosen, folder, answer, steps, outcome) => {
    const { offerToProject } = await import("../../../src/app/fileOperations/connect");
    const seen: string[] = [];
    let loaded: Record<string, unknown> = {};
    const result = await offerToProject(
      {
        // Chosen while the state loads: the decision waits for the Projects.
        whenReady: async () => void (loaded = settings),
        settings: () => loaded,
        selectedProjects: () => [...chosen],
        askToAdopt: async (_path, name, project) => {
          seen.push(`ask ${name} ${project}`);
          return answer;
        },
        addFolderToProject: async (path, projectId) => void seen.push(`add ${path} ${projectId}`),
      },
      folder,
    );
    expect(seen).toEqual(steps);
    expect(result).toBe(outcome);
  });
});

describe("Link to Projects", () => {
  it("links a target, unlinks it on the next toggle, keeps both lists in step, and never adds a needless link", async () => {
    const { toggleProjectLink } = await import("../../../src/app/fileOperations/projectLinks");
    const groups = [{ id: "g", name: "G", filePaths: [], projectId: "p" }];
    const projects = [
      { id: "p", name: "P", folderPath: "/lib/P", links: { groupIds: [], folderPaths: [], filePaths: [] }, groupIds: [], folderPaths: [], filePaths: [] },
      { id: "old", name: "Old", filePaths: ["/x.md"] },
    ];
    const linked = toggleProjectLink(projects, groups, "p", { filePath: "/x.md" });
    expect(linked[0]).toMatchObject({ links: { filePaths: ["/x.md"] }, filePaths: ["/x.md"] });
    expect(toggleProjectLink(linked, groups, "p", { filePath: "/x.md" })[0]).toMatchObject({ links: { filePaths: [] }, filePaths: [] });
    expect(toggleProjectLink(projects, groups, "old", { filePath: "/x.md" })[1]).toEqual({ id: "old", name: "Old", filePaths: [] });
    expect(toggleProjectLink(projects, groups, "p", { filePath: "/lib/P/inside.md" })).toEqual(projects);
    expect(toggleProjectLink(projects, groups, "p", { groupId: "g" })).toEqual(projects);
  });
});

describe("a new plain folder", () => {
  const tree = [{ name: "lib", path: "/lib", type: "folder", expanded: true, children: [{ name: "Notes", path: "/lib/Notes", type: "folder", expanded: false, children: [] }] }];
  async function make(parent: string, name: string, existing: string[] = [], chosen: string[] = []) {
    const { createPlainFolder } = await import("../../../src/app/fileOperations/newFolder");
    const world = fileWorld(existing, { fileTree: tree, projects: [{ id: "p", name: "P", folderPath: "/lib/P", links: { groupIds: [], folderPaths: [], filePaths: [] } }] });
    const made = await createPlainFolder({ ...world, selectedProjects: () => chosen }, parent, name);
    return { made, world };
  }

  it("is made under its opened parent in the tree and linked to the chosen Projects", async () => {
    const { made, world } = await make("/lib/Notes", " Ideas ", [], ["p"]);
    expect(made).toBe(true);
    expect(world.folders).toEqual(new Set(["/lib/Notes/Ideas"]));
    expect(world.settings().fileTree).toEqual([
      { ...tree[0], children: [{ name: "Notes", path: "/lib/Notes", type: "folder", expanded: true, children: [{ name: "Ideas", path: "/lib/Notes/Ideas", type: "folder", expanded: false, children: [] }] }] },
    ]);
    expect((world.settings().projects as { links: { folderPaths: string[] } }[])[0]!.links.folderPaths).toEqual(["/lib/Notes/Ideas"]);
  });

  it.each([
    ["inside a Project folder", "/lib/P", "Sub", [], "Create a Folder inside a Project folder."],
    ["with a taken name", "/lib/Notes", "Old", ["/lib/Notes/Old"], "A folder with that name already exists. Choose a different name."],
    ["with an unusable name", "/lib/Notes", "..", [], `".." isn't a valid name.`],
  ])("is refused %s", async (_what, parent, name, existing, text) => {
    const { made, world } = await make(parent, name, existing);
    expect(made).toBe(false);
    expect(world.toasts).toEqual([text]);
    expect(world.folders.size).toBe(0);
  });
});
