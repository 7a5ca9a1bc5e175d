import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { EditorProjectSettings } from "../../../src/model/appState";
import { chooseEditorSettingsScope, EditorSettingsButton, editorSettingPatch, editorSettingsInForce, type EditorSettingsSource } from "../../../src/app/window";
import { click, key, mount, pointer, type Mounted } from "../../ui/dom";

const copy: EditorProjectSettings = { view: "project", showEmpty: true, grid: true, gridColumns: 3, showOutline: true, canvasMode: false, rawMode: true, markdownColors: false, headingMarks: true };
const source = (selectedProjectIds: string[], copies: Record<string, EditorProjectSettings> = { work: copy }): EditorSettingsSource => ({
  global: { editorView: "folder", showOutline: false, rawMarkdownMode: false, markdownSyntaxColors: true, editorViewGridColumns: 2 },
  projectCopies: copies,
  selectedProjectIds,
});

describe("editor settings scope", () => {
  it.each([
    [["work"], "work", "project"],
    [["home"], null, "folder"],
    [["work", "home"], null, "folder"],
    [[], null, "folder"],
  ])("with %j selected the copy of %s applies", (selected, owner, view) => {
    const inForce = editorSettingsInForce(source(selected));
    expect([inForce.ownerProjectId, inForce.values.view]).toEqual([owner, view]);
  });

  it("reads unset global keys as their defaults", () => {
    expect(editorSettingsInForce({ global: {}, projectCopies: {}, selectedProjectIds: [] }).values).toEqual({
      view: "file", showEmpty: false, grid: false, gridColumns: 0, showOutline: false, canvasMode: false, rawMode: false, markdownColors: true, headingMarks: false,
    });
  });

  it.each([
    [["work"], { projectCopies: { work: { ...copy, rawMode: false } } }],
    [["home"], { global: { rawMarkdownMode: false } }],
    [["work", "home"], { global: { rawMarkdownMode: false } }],
  ])("writing with %j selected goes to %j", (selected, expected) => {
    expect(editorSettingPatch(source(selected), "rawMode", false)).toEqual(expected);
  });

  it("copies the values in force when the Project takes its own settings, and drops them again", () => {
    const taken = chooseEditorSettingsScope(source(["home"]), "project")!;
    expect(taken.home).toEqual(editorSettingsInForce(source(["home"])).values);
    expect(chooseEditorSettingsScope(source(["home"], taken), "all")).toEqual({ work: copy });
  });

  it.each([
    [["work"], "project"],
    [["home"], "all"],
    [["work", "home"], "project"],
    [[], "project"],
  ] as [string[], "all" | "project"][])("with %j choosing %s changes nothing", (selected, scope) => {
    expect(chooseEditorSettingsScope(source(selected), scope)).toBeNull();
  });
});

describe("editor settings popover", () => {
  let mounted: Mounted | undefined;
  afterEach(() => {
    mounted?.unmount();
    mounted = undefined;
  });

  const render = (project: { name: string; ownCopy: boolean } | null) => {
    const props = {
      values: copy,
      onChange: vi.fn(),
      project,
      onChooseScope: vi.fn(),
      pages: false,
      onPagesChange: vi.fn(),
      focusMode: false,
      onFocusModeChange: vi.fn(),
      statistic: "words" as const,
      onStatisticChange: vi.fn(),
    };
    mounted = mount(<EditorSettingsButton {...props} />);
    click(mounted.host.querySelector("[aria-label='Editor settings']")!);
    return props;
  };
  const popover = () => mounted!.host.querySelector<HTMLElement>(".editor-settings-popover");
  const byText = (text: string) => [...popover()!.querySelectorAll<HTMLElement>("button, label")].find((node) => node.textContent === text)!;

  it("lists its settings in order", () => {
    render({ name: "Work", ownCopy: true });
    expect([...popover()!.querySelectorAll("button, label")].map((node) => node.textContent)).toEqual([
      "All Projects", "Work", "File", "Folder", "Project", "Show empty files", "Show outline", "Pages", "Canvas mode", "Focus mode", "Raw markdown", "Markdown colors", "Heading marks", "Word count", "Character count", "Minutes to read",
    ]);
    expect(byText("Work").title).toBe("Only Work: starts from the current settings");
    expect(byText("Work").getAttribute("aria-checked")).toBe("true");
  });

  it("reports each change", () => {
    const props = render(null);
    expect(popover()!.textContent).not.toContain("All Projects");
    click(byText("Folder"));
    click(byText("Raw markdown").querySelector("input")!);
    click(byText("Focus mode").querySelector("input")!);
    click(byText("Minutes to read"));
    expect(props.onChange.mock.calls).toEqual([["view", "folder"], ["rawMode", false]]);
    expect(props.onFocusModeChange).toHaveBeenCalledWith(true);
    expect(props.onStatisticChange).toHaveBeenCalledWith("minutes");
  });

  it.each(["outside press", "Escape"])("closes on an %s", (how) => {
    render(null);
    if (how === "Escape") key(document.body, "Escape");
    else pointer(document.body, "pointerdown");
    expect(popover()).toBeNull();
  });

  it("toggles with its button without the press counting as outside", () => {
    render(null);
    const button = mounted!.host.querySelector<HTMLElement>("[aria-label='Editor settings']")!;
    pointer(button, "pointerdown");
    act(() => button.click());
    expect(popover()).toBeNull();
  });
});
