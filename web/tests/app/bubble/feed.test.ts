// @vitest-environment node
import { describe, expect, it } from "vitest";
import { bubbleFeed } from "../../../src/app/bubble";
import { NOW, workspace } from "./workspace";

describe("the bubble's feed", () => {
  it("lists the workspace as the bubble reads it", () => {
    expect(bubbleFeed({ ready: true, state: workspace(), now: NOW })).toEqual({
      ready: true,
      accent: "#3366ff",
      // The snoozed document and the picture are not listed.
      inbox: [{ path: "/lib/Inbox/Idea.md", title: "Idea" }],
      next: [
        // In a Folder: its name and colour.
        { path: "/lib/Launch/Design/Brief.md", title: "Brief", projectIds: ["p1"], context: "Design", color: "#ff0000" },
        // Only linked by a Project: that Project's name, no colour.
        { path: "/elsewhere/Ext.md", title: "Ext", projectIds: ["p2"], context: "Site" },
        { path: "/elsewhere/Loose.md", title: "Loose", projectIds: [], context: "Loose" },
        { path: "/elsewhere/Free.markdown", title: "Free", projectIds: [], context: "" },
      ],
      projects: [
        { id: "p1", name: "Launch", folders: [{ id: "g1", name: "Design" }] },
        { id: "p2", name: "Site", folders: [] },
      ],
      // Of no Project, or of one that is not listed.
      rootFolders: [
        { id: "g2", name: "Orphans" },
        { id: "g3", name: "Loose" },
      ],
    });
  });

  it.each([
    ["before the page is ready", { ready: false }, {}, { ready: false }],
    ["without a library folder", { ready: true }, { homeFolder: undefined }, { inbox: [] }],
    ["with damaged lists", { ready: true }, { projects: "x", fileGroups: [null, 3], nextFiles: [4, "/a/B.md"] }, { projects: [], rootFolders: [], next: [{ path: "/a/B.md", title: "B", projectIds: [], context: "" }] }],
    ["without an accent", { ready: true }, { accentColor: 7 }, { accent: "" }],
  ])("%s", (_case, input, patch, expected) => {
    const feed = bubbleFeed({ ...input, state: { ...workspace(), ...patch }, now: NOW });
    expect(feed).toMatchObject(expected);
  });
});
