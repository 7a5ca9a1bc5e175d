// A small workspace: an Inbox with one awake and one snoozed document, a
// Project with a coloured Folder, a Project that only links a document, a
// Folder of a Project that is gone and one of no Project.
import type { FileTreeNode } from "../../../src/model/appState/types";

const file = (path: string): FileTreeNode => ({ name: path.split("/").pop()!, path, type: "file" });
const folder = (path: string, children: FileTreeNode[]): FileTreeNode => ({ name: path.split("/").pop()!, path, type: "folder", children });
const noLinks = () => ({ groupIds: [], folderPaths: [], filePaths: [] });

export const NOW = 1_700_000_000_000;

export function workspace(): Record<string, unknown> {
  return {
    homeFolder: "/lib",
    accentColor: "#3366ff",
    fileTree: [
      folder("/lib", [
        folder("/lib/Inbox", [file("/lib/Inbox/Idea.md"), file("/lib/Inbox/Later.md"), file("/lib/Inbox/picture.png")]),
        folder("/lib/Launch", [folder("/lib/Launch/Design", [file("/lib/Launch/Design/Brief.md")])]),
      ]),
    ],
    inboxSnoozes: { "/lib/Inbox/Later.md": NOW + 60_000 },
    projects: [
      { id: "p1", name: "Launch", folderPath: "/lib/Launch", links: noLinks() },
      { id: "p2", name: "Site", links: { ...noLinks(), filePaths: ["/elsewhere/Ext.md"] } },
    ],
    fileGroups: [
      { id: "g1", name: "Design", folderPath: "/lib/Launch/Design", filePaths: ["/lib/Launch/Design/Brief.md"], projectId: "p1", color: "#ff0000" },
      { id: "g2", name: "Orphans", filePaths: [], projectId: "gone" },
      { id: "g3", name: "Loose", filePaths: ["/elsewhere/Loose.md"] },
    ],
    nextFiles: ["/lib/Launch/Design/Brief.md", "/elsewhere/Ext.md", "/elsewhere/Loose.md", "/elsewhere/Free.markdown"],
    plannerModules: [{ id: "tracker-1", kind: "tracker" }],
  };
}
