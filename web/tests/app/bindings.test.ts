import { describe, expect, it, vi } from "vitest";
import { PRESERVE_FAILED, createConflictPreserver } from "../../src/app/externalChange";
import { layoutPatchToData, layoutSettingsFrom } from "../../src/app/layoutBinding";
import { NativeClientError } from "../../src/platform/native";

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

describe("a save that met a newer file", () => {
  const setup = (create: (path: string) => Promise<unknown>) => {
    const toasts: string[] = [];
    const preserve = createConflictPreserver({
      findIdByPath: (path) => (path === "/w/Plan.md" ? "d1" : undefined),
      captureRecoveryContents: () => "# Plan\nmine\n",
      createTextFileExclusive: vi.fn(create),
      showErrorToast: (text) => toasts.push(text),
    });
    return { preserve, toasts };
  };

  it("keeps the local text in a conflict copy once, stepping past a taken name", async () => {
    const created: string[] = [];
    const t = setup(async (path) => {
      if (created.length === 0) {
        created.push("taken");
        throw new NativeClientError("revision_conflict", "exists");
      }
      created.push(path);
    });
    await t.preserve("/w/Plan.md");
    await t.preserve("/w/Plan.md");
    await t.preserve("/w/Other.md");
    expect(created).toHaveLength(2);
    expect(created[1]).toMatch(/^\/w\/Plan \(Velmar conflict \d{4}-\d\d-\d\d \d\d-\d\d-\d\d 2\)\.md$/);
    expect(t.toasts).toEqual([`Velmar preserved your edits in ${created[1].slice(3)}.`]);
  });

  it("says the edits stay in Velmar when no copy can be made, and tries again next time", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const t = setup(async () => Promise.reject(new NativeClientError("access_denied", "no")));
    await t.preserve("/w/Plan.md");
    await t.preserve("/w/Plan.md");
    expect(t.toasts).toEqual([PRESERVE_FAILED, PRESERVE_FAILED]);
  });
});
