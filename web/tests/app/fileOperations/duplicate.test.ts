import { describe, expect, it } from "vitest";
import { SOURCE_LEFT_FOLDER, copyName, duplicateDocument, duplicatePost, type DuplicateDeps, type PostDuplicateDeps, type ShownPost } from "../../../src/app/fileOperations/duplicate";
import { decode } from "../../../src/model/documents";

const SOURCE = `---
cloud:
  id: 0b7e2a8e-5b4c-4c59-9c1a-1f0f6a3c2d10
  workspace: 1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f
social:
  status: published
  targets:
    - platform: bluesky
      accountId: me
  postId: "42"
---
# Plan
`;
const NEW_ID = "6f1d7c2a-9e3b-4a8d-b5c4-2e7f0a1b3c4d";

function world(overrides: Partial<DuplicateDeps> = {}) {
  const log: string[] = [];
  let settings: Record<string, unknown> = {
    fileTree: [{ name: "Work", path: "/lib/Work", type: "folder", children: [
      { name: "Plan.md", path: "/lib/Work/Plan.md", type: "file" },
      { name: "Later.md", path: "/lib/Work/Later.md", type: "file" },
    ] }],
    fileGroups: [{ id: "g1", name: "Work", folderPath: "", filePaths: ["/lib/Work/Plan.md", "/lib/Work/Later.md"] }],
    socialsFilePaths: ["/lib/Work/Plan.md"],
  };
  const created: Record<string, string> = {};
  const deps: DuplicateDeps = {
    saveAndFlush: async (path) => void log.push(`save ${path}`),
    readText: async () => SOURCE,
    settings: () => settings,
    updateSettings: (patch) => void (settings = { ...settings, ...patch }),
    createUnique: async (folder, name, text) => {
      created[`${folder}/${name}`] = text;
      return { path: `${folder}/${name}` };
    },
    copyConversations: async (source, copy) => void log.push(`conversations ${source} ${copy}`),
    startRename: (path) => void log.push(`rename ${path}`),
    newId: () => NEW_ID,
    showErrorToast: (text) => void log.push(`toast ${text}`),
    ...overrides,
  };
  return { deps, log, created, settings: () => settings };
}

describe("duplicating a document", () => {
  it.each([["Plan.md", "Plan copy.md"], ["Notes.markdown", "Notes copy.markdown"], ["v1.2.md", "v1.2 copy.md"]])("names a copy of %s %s", (name, copy) =>
    expect(copyName(name)).toBe(copy));

  it("copies text and conversations, restarts a post as a draft, re-keys the cloud link and follows the source", async () => {
    const { deps, log, created, settings } = world();
    expect(await duplicateDocument(deps, "/lib/Work/Plan.md", "g1")).toBe("/lib/Work/Plan copy.md");
    const copy = decode(created["/lib/Work/Plan copy.md"]);
    expect(copy.body).toBe("# Plan\n");
    expect(copy.metadata.social).toEqual({ status: "draft", targets: [{ platform: "bluesky", accountId: "me" }] });
    expect(copy.metadata.cloud).toEqual({ id: NEW_ID, workspace: "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", forkedFrom: "0b7e2a8e-5b4c-4c59-9c1a-1f0f6a3c2d10" });
    expect(log).toEqual([
      "save /lib/Work/Plan.md", "conversations /lib/Work/Plan.md /lib/Work/Plan copy.md", "rename /lib/Work/Plan copy.md",
    ]);
    const s = settings() as { fileTree: { children: { path: string }[] }[]; fileGroups: { filePaths: string[] }[]; socialsFilePaths: string[] };
    expect(s.fileTree[0].children.map((node) => node.path)).toEqual(["/lib/Work/Plan.md", "/lib/Work/Plan copy.md", "/lib/Work/Later.md"]);
    expect(s.fileGroups[0].filePaths).toEqual(["/lib/Work/Plan.md", "/lib/Work/Plan copy.md", "/lib/Work/Later.md"]);
    expect(s.socialsFilePaths).toEqual(["/lib/Work/Plan copy.md", "/lib/Work/Plan.md"]);
  });

  it("refuses a source that left the Folder, and creates nothing", async () => {
    const { deps, log, created } = world();
    expect(await duplicateDocument(deps, "/lib/Elsewhere/Plan.md", "g1")).toBeNull();
    expect(log.at(-1)).toBe(`toast ${SOURCE_LEFT_FOLDER}`);
    expect(created).toEqual({});
  });

  it("keeps the copy when its conversations could not be copied, and says so", async () => {
    const { deps, log } = world({ copyConversations: async () => Promise.reject({ code: "io_error", message: "No space left" }) });
    expect(await duplicateDocument(deps, "/lib/Work/Plan.md", "g1")).toBe("/lib/Work/Plan copy.md");
    expect(log).toContain(
      "toast Copy created at /lib/Work/Plan copy.md, but its conversation history couldn't be copied. The source history is preserved. No space left",
    );
  });

  it("reports a failure to save or read the source", async () => {
    const { deps, log } = world({ saveAndFlush: async () => Promise.reject({ code: "revision_conflict", message: "The file changed on disk" }) });
    expect(await duplicateDocument(deps, "/lib/Work/Plan.md", "g1")).toBeNull();
    expect(log).toEqual(["toast Couldn't duplicate file. The file changed on disk"]);
  });
});

describe("duplicating a post as a new one", () => {
  const POST = SOURCE.replace("  postId: \"42\"\n", '  postId: "42"\n  scheduledFor: 2026-03-01T09:00:00\n  timezone: Europe/Warsaw\n  videoResourceId: v1\n  requestId: 6f1d7c2a-9e3b-4a8d-b5c4-2e7f0a1b3c4d\n');
  const SHOWN = { path: "/lib/Work/Plan.md", record: { status: "published" as const, targets: [{ platform: "bluesky", accountId: "me" }], postId: "42" } };
  /** The post deps over the document world, with the source's folder present unless a test says otherwise. */
  const postWorld = (overrides: Partial<PostDuplicateDeps> = {}) => {
    const w = world({ readText: async () => POST });
    const asked: string[] = [];
    const deps: PostDuplicateDeps = {
      ...w.deps,
      folderExists: async (folder) => (asked.push(folder), true),
      createUnique: (folder, name, text) => w.deps.createUnique(folder, name, text),
      ...overrides,
    };
    return { ...w, deps, asked };
  };

  it("lands beside the post under the chosen name as an unscheduled draft with the same accounts and media", async () => {
    const { deps, created, settings, asked } = postWorld();
    expect(await duplicatePost(deps, SHOWN, "Plan - copy.md")).toBe("/lib/Work/Plan - copy.md");
    expect(asked).toEqual(["/lib/Work"]);
    const copy = decode(created["/lib/Work/Plan - copy.md"]);
    expect(copy.body).toBe("# Plan\n");
    expect(copy.metadata.social).toEqual({ status: "draft", targets: [{ platform: "bluesky", accountId: "me" }], videoResourceId: "v1" });
    expect((settings().fileGroups as { filePaths: string[] }[])[0]!.filePaths).toEqual(["/lib/Work/Plan.md", "/lib/Work/Plan - copy.md", "/lib/Work/Later.md"]);
    expect(settings().socialsFilePaths).toEqual(["/lib/Work/Plan - copy.md", "/lib/Work/Plan.md"]);
  });

  it("follows the source in the Projects that list it, and keeps the Socials list sorted", async () => {
    const { deps, settings } = postWorld();
    deps.updateSettings({
      socialsFilePaths: ["/lib/Alpha.md", "/lib/Work/Plan.md", "/lib/Zed.md"],
      projects: [
        { id: "p1", name: "Listed", filePaths: ["/lib/Work/Plan.md", "/lib/Other.md"] },
        { id: "p2", name: "Linked", filePaths: [], links: { groupIds: [], folderPaths: [], filePaths: ["/lib/Other.md", "/lib/Work/Plan.md"] } },
        { id: "p3", name: "Elsewhere", filePaths: ["/lib/Other.md"] },
      ],
    });
    const before = (settings().projects as unknown[])[2];
    await duplicatePost(deps, SHOWN, "Plan again.md");
    const projects = settings().projects as { filePaths: string[]; links?: { filePaths: string[] } }[];
    expect(projects[0]!.filePaths).toEqual(["/lib/Work/Plan.md", "/lib/Work/Plan again.md", "/lib/Other.md"]);
    expect(projects[1]!.links!.filePaths).toEqual(["/lib/Other.md", "/lib/Work/Plan.md", "/lib/Work/Plan again.md"]);
    expect(projects[2]).toBe(before);
    expect(settings().socialsFilePaths).toEqual(["/lib/Alpha.md", "/lib/Work/Plan again.md", "/lib/Work/Plan.md", "/lib/Zed.md"]);
  });

  // In the order they are checked: each case would also fail every later check.
  const gone = async () => Promise.reject(new Error("gone"));
  const missingFolder = async () => false;
  it.each([
    ["no file open", null, "Plan - copy.md", {}, "Open a published Socials file first."],
    ["a document that is not a post", { ...SHOWN, record: null }, "a/b", { folderExists: missingFolder }, "Open a published Socials file first."],
    ["a post not yet published", { ...SHOWN, record: { ...SHOWN.record, status: "scheduled" as const } }, "a/b", { folderExists: missingFolder }, "Only a published post can be duplicated from here."],
    ["an empty name", SHOWN, "  ", { folderExists: missingFolder }, "Choose a valid file name."],
    ["a name with a slash", SHOWN, "a/b", { folderExists: missingFolder, readText: gone }, 'Names can\'t contain "/".'],
    ["a source folder that is gone", SHOWN, "Plan - copy.md", { folderExists: missingFolder, readText: gone }, "The source file's folder is unavailable."],
    ["a source folder that cannot be asked about", SHOWN, "Plan - copy.md", { folderExists: async () => Promise.reject(new Error("denied")), readText: gone }, "The source file's folder is unavailable."],
    ["a source that cannot be read back", SHOWN, "Plan - copy.md", { readText: gone }, "The source file could not be read after saving."],
    ["a saved file that is no longer a post", SHOWN, "Plan - copy.md", { readText: async () => SOURCE.replace(/social:[\s\S]*?(?=---)/, "") }, "The post changed before it could be duplicated."],
    ["a saved post no longer published", SHOWN, "Plan - copy.md", { readText: async () => SOURCE.replace("status: published", "status: failed") }, "The post changed before it could be duplicated."],
    ["a saved post linked to another post", SHOWN, "Plan - copy.md", { readText: async () => SOURCE.replace('postId: "42"', 'postId: "43"') }, "The post changed before it could be duplicated."],
    ["a name the creation refuses", SHOWN, "Plan - copy.md", { createUnique: async () => null }, "Choose a valid file name."],
    ["a name refused with a reason", SHOWN, "Plan - copy.md", { createUnique: async (_f: string, _n: string, _t: string, refuse: (text: string) => void) => (refuse("That name is taken."), null) }, "That name is taken."],
  ] as [string, ShownPost | null, string, Partial<PostDuplicateDeps>, string][])("refuses %s, making nothing", async (_, shown, name, overrides, message) => {
    const { deps, created, settings } = postWorld(overrides);
    const before = settings();
    await expect(duplicatePost(deps, shown, name)).rejects.toThrow(message);
    expect(created).toEqual({});
    expect(settings()).toBe(before);
  });
});
