// @vitest-environment node
import { describe, expect, it } from "vitest";
import { layoutPatchToData, layoutSettingsFrom } from "../../src/app/layoutBinding";
import { editorScopeData, editorSettingData, editorSettingsProject, editorSettingsSource } from "../../src/app/editorSettingsBinding";
import { editorSettingsInForce } from "../../src/app/window";

describe("layout settings and saved keys", () => {
  it("reads per-mode flags from the flat keys and writes them back", () => {
    const layout = layoutSettingsFrom({ showPlannerButton: false, showChatIcon: true, showBoardCorner: true, leftSidebarWidth: 333, themeMode: 7 });
    expect([layout.modeButtons.planner, layout.modeButtons.editor, layout.modeIcons.chat, layout.modeCorners.board]).toEqual([false, true, true, true]);
    expect([layout.leftSidebarWidth, layout.themeMode]).toEqual([333, "dark"]);
    expect(layoutPatchToData({ modeIcons: { ...layout.modeIcons, browser: false }, focusMode: true })).toMatchObject({
      showBrowserIcon: false,
      showChatIcon: true,
      focusMode: true,
    });
  });
});

describe("editor settings of the selected Project", () => {
  const copy = { view: "project", showEmpty: true, grid: false, gridColumns: 0, showOutline: true, canvasMode: false, rawMode: true, markdownColors: true, headingMarks: false } as const;
  const data = (activeProjectIds: unknown, editorProjectSettings: unknown = { alpha: copy }) => ({
    projects: [{ id: "alpha", name: "Alpha" }, { id: "beta", name: "Beta" }],
    activeProjectIds,
    editorProjectSettings,
    rawMarkdownMode: false,
    editorView: "file",
  });

  it.each([
    ["the one selected Project's copy", ["alpha"], { name: "Alpha", ownCopy: true }, true],
    ["a selected Project without a copy", ["beta"], { name: "Beta", ownCopy: false }, false],
    ["two selected Projects", ["alpha", "beta"], null, false],
    ["a selection naming a Project that is gone", ["gone", "alpha"], { name: "Alpha", ownCopy: true }, true],
    ["no selection", [], null, false],
    ["a broken selection", "alpha", null, false],
  ])("%s", (_case, selected, project, raw) => {
    const source = editorSettingsSource(data(selected));
    expect(editorSettingsProject(source, data(selected))).toEqual(project);
    expect(editorSettingsInForce(source).values.rawMode).toBe(raw);
  });

  it("takes the Project's own copy from the settings in force and writes to it, then drops it for all Projects", () => {
    let saved: Record<string, unknown> = data(["beta"]);
    const taken = editorScopeData(editorSettingsSource(saved), "project")!;
    expect((taken.editorProjectSettings as Record<string, unknown>).beta).toMatchObject({ view: "file", rawMode: false });
    saved = { ...saved, ...taken };
    saved = { ...saved, ...editorSettingData(editorSettingsSource(saved), "rawMode", true) };
    expect([saved.rawMarkdownMode, (saved.editorProjectSettings as Record<string, { rawMode: boolean }>).beta.rawMode]).toEqual([false, true]);
    saved = { ...saved, ...editorScopeData(editorSettingsSource(saved), "all")! };
    expect(saved.editorProjectSettings).toEqual({ alpha: copy });
    expect(editorScopeData(editorSettingsSource(saved), "all")).toBeNull();
  });
});
