import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState/types";
import { trayLists, type TrayInput } from "../../../src/model/projectLayout";

const ROOT = "/lib";
const file = (path: string): FileTreeNode => ({ name: path.split("/").pop()!, path, type: "file" });
const folder = (path: string, children: FileTreeNode[]): FileTreeNode => ({ name: path.split("/").pop()!, path, type: "folder", children });

function input(over: Partial<TrayInput> = {}): TrayInput {
  return {
    fileTree: [
      folder("/lib/Inbox", [file("/lib/Inbox/a.md"), file("/lib/Inbox/b.markdown"), file("/lib/Inbox/.hidden.md"), file("/lib/Inbox/c.txt"), file("/lib/Inbox/grouped.md"), folder("/lib/Inbox/deeper", [file("/lib/Inbox/deeper/d.md")])]),
      folder("/lib/Backlog", [file("/lib/Backlog/x.md"), file("/lib/Backlog/y.md")]),
    ],
    rootPath: ROOT,
    groups: [{ id: "g", name: "G", folderPath: "/lib/G", filePaths: ["/lib/Inbox/grouped.md", "/lib/G/elsewhere.md"] } as never],
    projects: [],
    inboxLinks: ["/lib/G/linked.md", "/lib/G/notes.txt"],
    inboxOrder: ["/lib/G/linked.md", "/lib/Inbox/b.markdown"],
    backlogOrder: ["/lib/Backlog/y.md"],
    inboxSnoozes: {},
    ...over,
  };
}

const NOW = 1_000_000;

describe("the Inbox and Backlog lists", () => {
  it("hold the tray folder's Markdown documents (tree and Folders) and the Inbox links, in the saved order", () => {
    expect(trayLists(input(), NOW)).toEqual({
      inbox: ["/lib/G/linked.md", "/lib/Inbox/b.markdown", "/lib/Inbox/a.md", "/lib/Inbox/grouped.md"],
      snoozed: [],
      backlog: ["/lib/Backlog/y.md", "/lib/Backlog/x.md"],
    });
  });

  it("list snoozed documents apart, earliest first, until their time has passed", () => {
    const lists = trayLists(input({ inboxSnoozes: { "/lib/Inbox/a.md": NOW + 500, "/lib/G/linked.md": NOW + 100, "/lib/Inbox/b.markdown": NOW - 1 } }), NOW);
    expect(lists.inbox).toEqual(["/lib/Inbox/b.markdown", "/lib/Inbox/grouped.md"]);
    expect(lists.snoozed).toEqual([{ path: "/lib/G/linked.md", until: NOW + 100 }, { path: "/lib/Inbox/a.md", until: NOW + 500 }]);
  });

  it("are empty without a library folder", () => {
    expect(trayLists(input({ rootPath: "" }), NOW)).toEqual({ inbox: [], snoozed: [], backlog: [] });
  });
});
