// @vitest-environment node
import { describe, expect, it } from "vitest";
import { layoutPatchToData, layoutSettingsFrom } from "../../src/app/layoutBinding";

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
