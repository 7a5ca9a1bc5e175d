// @vitest-environment node
import { describe, expect, it } from "vitest";
import { FrameController } from "../../../src/app/frameController";
import { frameWorkspace } from "../../../src/app/automation/frameWorkspace";
import { NativeClient } from "../../../src/platform/native";

function readyFrame(): FrameController {
  const frame = new FrameController(new NativeClient());
  frame.persistence.path = "/c/appstate.json";
  frame.persistence.loaded = true;
  frame.status.update((s) => ({ ...s, loaded: true, ready: true }));
  return frame;
}

describe("the frame as the automation workspace", () => {
  it.each<[string, (frame: FrameController) => void, boolean]>([
    ["loaded and ready", () => undefined, true],
    ["still loading", (f) => f.status.update((s) => ({ ...s, loaded: false, ready: false })), false],
    ["in repair", (f) => f.enterRepair(), false],
    ["with saving paused", (f) => f.persistence.pause(), false],
    ["while a transfer runs", (f) => f.beginTransfer(), false],
  ])("is ready only when nothing holds the workspace: %s", (_name, change, ready) => {
    const frame = readyFrame();
    change(frame);
    expect(frameWorkspace(frame).snapshot().ready).toBe(ready);
  });

  it("knows pinned and Next documents besides the file tree", () => {
    const frame = readyFrame();
    frame.updateSettings({ nextFiles: ["/n/Next.md"], pinnedNotes: [{ id: "p", filePath: "/p/Pinned.md" }] });
    expect(frameWorkspace(frame).snapshot().extraPaths).toEqual(["/n/Next.md", "/p/Pinned.md"]);
  });

  it("shows a Project as the only selected one with its tab current, the Folder focused and expanded, and the file manager and Today closed", () => {
    const frame = readyFrame();
    frame.view.update((v) => ({ ...v, fileManagerOpen: true, todayOpen: true }));
    frame.updateSettings({ activeProjectIds: ["p1", "p2"], sidebarTabKey: "p2", showLeftSidebar: false, expandedGroups: ["g0"] });
    frameWorkspace(frame).showProject("p1", "g1");
    expect(frame.settings.get()).toMatchObject({ activeProjectIds: ["p1"], sidebarTabKey: "p1", showLeftSidebar: true, focusedGroupId: "g1", expandedGroups: ["g0", "g1"] });
    expect(frame.view.get()).toMatchObject({ fileManagerOpen: false, todayOpen: false });
  });

  it("selects a Project for an opened document without touching the panels around it", () => {
    const frame = readyFrame();
    frame.view.update((v) => ({ ...v, fileManagerOpen: true, todayOpen: true }));
    frame.updateSettings({ activeProjectIds: [], sidebarTabKey: "all", showLeftSidebar: false, focusedGroupId: "g0" });
    frameWorkspace(frame).selectProject("p1");
    expect(frame.settings.get()).toMatchObject({ activeProjectIds: ["p1"], sidebarTabKey: "p1", showLeftSidebar: false, focusedGroupId: "g0" });
    expect(frame.view.get()).toMatchObject({ fileManagerOpen: true, todayOpen: true });
  });
});
