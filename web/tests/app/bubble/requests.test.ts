// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  BUBBLE_CREATE_FAILED, BUBBLE_NO_FOLDER, BUBBLE_NO_LIBRARY, handleBubbleCreateFile, handleBubbleOpenView, type BubbleRequestDeps,
} from "../../../src/app/bubble";
import { FolderDirectoryUnavailable } from "../../../src/app/layoutOperations/folderDirectory";
import type { FileTreeNode } from "../../../src/model/appState/types";
import { NOW, workspace } from "./workspace";

let state: Record<string, unknown>;
let log: string[];
let dirs: Set<string>;
let created: { folder: string; name: string; open: boolean }[];
let failCreate: boolean;

function deps(): BubbleRequestDeps {
  return {
    state: () => state,
    update: (patch) => {
      state = { ...state, ...patch };
    },
    showErrorToast: (text) => log.push(`toast ${text}`),
    switchMode: (mode) => log.push(`mode ${mode}`),
    openAiChat: () => log.push("ai chat"),
    now: () => NOW,
    ensureFolderDirectory: async (groupId) => {
      log.push(`ensure ${groupId}`);
      if (groupId === "g3") {
        // The Folder's own check shows why, then gives up.
        log.push("toast the Folder's own reason");
        throw new FolderDirectoryUnavailable("unavailable");
      }
      return "/lib/Launch/Design";
    },
    pathExists: async (path) => dirs.has(path),
    createDirectory: async (path) => {
      log.push(`mkdir ${path}`);
      dirs.add(path);
    },
    createUnique: async (folder, name, open) => {
      if (failCreate) throw new Error("disk full");
      created.push({ folder, name, open });
      return { fileName: `${name}.md`, path: `${folder}/${name}.md`, current: open };
    },
    focusEnd: (path) => log.push(`caret end ${path}`),
  };
}

const treePaths = (nodes: readonly FileTreeNode[]): string[] => nodes.flatMap((node) => [node.path, ...treePaths(node.children ?? [])]);

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  state = workspace();
  log = [];
  dirs = new Set(["/lib", "/lib/Launch"]);
  created = [];
  failCreate = false;
});

describe("the bubble asking for a view", () => {
  it.each([
    ["planner", ["mode planner"]],
    ["browser", ["mode browser"]],
    ["ai", ["ai chat"]],
    ["inbox", ["mode planner"]],
    ["settings", []],
    [undefined, []],
  ])("%s", (view, expected) => {
    handleBubbleOpenView(deps(), { view });
    expect(log).toEqual(expected);
  });

  it("adds an Inbox module only when the planner has none", () => {
    handleBubbleOpenView(deps(), { view: "inbox" });
    const withInbox = [{ id: "tracker-1", kind: "tracker" }, { id: `inbox-${NOW}`, kind: "inbox" }];
    expect(state.plannerModules).toEqual(withInbox);
    handleBubbleOpenView(deps(), { view: "inbox" });
    expect(state.plannerModules).toEqual(withInbox);
  });
});

describe("the bubble asking for a new document", () => {
  it.each([
    ["no name", { open: true }],
    ["a name that is no text", { name: 7 }],
    ["no payload", null],
  ])("ignores a request with %s", async (_case, payload) => {
    expect(await handleBubbleCreateFile(deps(), payload)).toBeNull();
    expect(log).toEqual([]);
    expect(created).toEqual([]);
  });

  it.each([
    ["an empty name: Untitled in the Inbox", { name: "" }, { folder: "/lib/Inbox", name: "Untitled", open: true }],
    ["a name of spaces: Untitled", { name: "   " }, { folder: "/lib/Inbox", name: "Untitled", open: true }],
    ["the Folder", { name: " Plan ", projectId: "p1", groupId: "g1" }, { folder: "/lib/Launch/Design", name: "Plan", open: true }],
    ["a missing Folder: the Project's folder", { name: "Plan", projectId: "p1", groupId: "nope" }, { folder: "/lib/Launch", name: "Plan", open: true }],
    ["a missing Folder without a Project: the Inbox", { name: "Plan", groupId: "nope" }, { folder: "/lib/Inbox", name: "Plan", open: true }],
    ["empty ids count as none", { name: "Plan", projectId: "", groupId: "" }, { folder: "/lib/Inbox", name: "Plan", open: true }],
    ["not opened when asked", { name: "Plan", open: false }, { folder: "/lib/Inbox", name: "Plan", open: false }],
    ["opened unless open is false", { name: "Plan", open: "no" }, { folder: "/lib/Inbox", name: "Plan", open: true }],
  ])("%s", async (_case, payload, expected) => {
    const path = await handleBubbleCreateFile(deps(), payload);
    expect(created).toEqual([expected]);
    expect(path).toBe(`${expected.folder}/${expected.name}.md`);
    expect(treePaths(state.fileTree as FileTreeNode[])).toContain(path);
    const opened = [`mode editor`, `caret end ${path}`];
    if (expected.open) expect(log.slice(-2)).toEqual(opened);
    else expect(log).not.toContain("mode editor");
    // The Inbox folder is made when it is missing, and only then.
    expect(log.filter((entry) => entry.startsWith("mkdir"))).toEqual(expected.folder === "/lib/Inbox" ? ["mkdir /lib/Inbox"] : []);
  });

  it("files a document made in a Folder at the end of that Folder", async () => {
    await handleBubbleCreateFile(deps(), { name: "Plan", groupId: "g1" });
    const folder = (state.fileGroups as { id: string; filePaths: string[] }[]).find((group) => group.id === "g1");
    expect(folder?.filePaths).toEqual(["/lib/Launch/Design/Brief.md", "/lib/Launch/Design/Plan.md"]);
  });

  it("keeps an existing Inbox folder", async () => {
    dirs.add("/lib/Inbox");
    await handleBubbleCreateFile(deps(), { name: "Plan" });
    expect(log.some((entry) => entry.startsWith("mkdir"))).toBe(false);
  });

  it.each([
    ["without a library folder", () => void (state = { ...state, homeFolder: "" }), { name: "Plan", groupId: "g3" }, [`toast ${BUBBLE_NO_LIBRARY}`]],
    ["when the Folder's own check fails", () => undefined, { name: "Plan", groupId: "g3" }, ["ensure g3", "toast the Folder's own reason"]],
    ["for a missing Project", () => undefined, { name: "Plan", projectId: "gone" }, [`toast ${BUBBLE_NO_FOLDER}`]],
    ["for a missing Folder and Project", () => undefined, { name: "Plan", projectId: "gone", groupId: "nope" }, [`toast ${BUBBLE_NO_FOLDER}`]],
    ["for a Project without a folder", () => undefined, { name: "Plan", projectId: "p2" }, [`toast ${BUBBLE_NO_FOLDER}`]],
  ])("creates nothing %s", async (_case, arrange, payload, expected) => {
    arrange();
    expect(await handleBubbleCreateFile(deps(), payload)).toBeNull();
    expect(log).toEqual(expected);
    expect(created).toEqual([]);
  });

  it("says the file was not created when creating fails", async () => {
    failCreate = true;
    expect(await handleBubbleCreateFile(deps(), { name: "Plan" })).toBeNull();
    expect(log).toEqual(["mkdir /lib/Inbox", `toast ${BUBBLE_CREATE_FAILED}`]);
  });
});
