import { act, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  backupStatusText,
  backupStatusTitle,
  boardButtonText,
  boardButtonTitle,
  cornerButtonTarget,
  iconButtonTarget,
  LAYOUT_DEFAULTS,
  projectsLabel,
  statisticLabel,
  Toolbar,
  type AppMode,
  type BrowserButtonPlacement,
  type ToolbarProps,
} from "../../../src/app/window";
import { click, key, mount, pointer, setBox, type Mounted } from "../../ui/dom";
import { fixedText, Harness } from "./harness";

let mounted: Mounted | undefined;
beforeEach(() => vi.stubGlobal("matchMedia", () => ({ matches: true, addEventListener() {}, removeEventListener() {} })));
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.unstubAllGlobals();
});

const $ = (selector: string) => mounted!.host.querySelector<HTMLElement>(selector)!;
const modeButtons = () => [...mounted!.host.querySelectorAll<HTMLElement>(".toolbar-mode-toggle button")];

describe("button targets", () => {
  it.each([
    ["editor", "planner", null, "editor"],
    ["editor", "editor", "board", "board"],
    ["editor", "editor", null, "planner"],
    ["planner", "planner", null, "editor"],
    ["board", "board", null, "editor"],
    ["creator", "creator", null, "editor"],
    ["browser", "browser", null, "planner"],
    ["browser", "browser", "chat", "chat"],
  ] as [AppMode, AppMode, AppMode | null, AppMode][])("icon %s in %s after %s goes to %s", (mode, current, previous, expected) => {
    expect(iconButtonTarget(mode, current, previous)).toBe(expected);
  });

  it.each([
    ["planner", "planner", null, "editor"],
    ["editor", "editor", null, "planner"],
    ["board", "board", null, "planner"],
    ["creator", "creator", null, "planner"],
    ["board", "board", "browser", "browser"],
    ["browser", "editor", "planner", "browser"],
  ] as [AppMode, AppMode, AppMode | null, AppMode][])("corner %s in %s after %s goes to %s", (mode, current, previous, expected) => {
    expect(cornerButtonTarget(mode, current, previous)).toBe(expected);
  });
});

describe("toolbar texts", () => {
  it.each([
    ["icon", ["A"], "and", null],
    ["names", [], "and", "All projects"],
    ["count", [], "or", "All projects"],
    ["count", ["A"], "or", "1 project"],
    ["count", ["A", "B"], "or", "2 projects"],
    ["names", ["Home", "Work"], "and", "Home + Work"],
    ["names", ["Home", "Work"], "or", "Home · Work"],
  ] as const)("%s of %j combined by %s", (mode, names, combine, expected) => {
    expect(projectsLabel(mode, names, combine)).toBe(expected);
  });

  it.each([
    ["words", 0, "0 words"],
    ["characters", 0, "12 chars"],
    ["minutes", 0, "1 min read"],
    ["minutes", 200, "1 min read"],
    ["minutes", 201, "2 min read"],
  ] as const)("%s with %d words", (statistic, words, expected) => {
    expect(statisticLabel(statistic, { words, characters: 12 })).toBe(expected);
  });

  it.each([
    [{ title: "Board", name: null, filtered: false }, "Board", "Board: All Projects. Right-click to filter by Folder."],
    [{ title: "Board · Sprint", name: "Sprint", filtered: true }, "Board · Sprint · filtered", "Board: Sprint (filtered by Folder). Right-click to filter by Folder."],
  ])("board button %j", (board, text, title) => {
    expect([boardButtonText(board), boardButtonTitle(board)]).toEqual([text, title]);
  });

  it.each([
    [{ percent: 42, cancelling: false, label: "Zipping", detail: "3 of 9" }, "Backing up 42%", "Zipping 3 of 9"],
    [{ percent: null, cancelling: false }, "Backing up", "Preparing backup"],
    [{ percent: 42, cancelling: true }, "Cancelling backup", "Preparing backup"],
  ])("backup status %j", (progress, text, title) => {
    expect([backupStatusText(progress), backupStatusTitle(progress)]).toEqual([text, title]);
  });
});

describe("toolbar", () => {
  const render = (overrides: Partial<ToolbarProps> = {}) => {
    const props: ToolbarProps = {
      settings: LAYOUT_DEFAULTS,
      appMode: "editor",
      previousMode: null,
      onModeChange: vi.fn(),
      onSettingsChange: vi.fn(),
      stats: { projects: { hasProjects: false, selectedNames: [], combineMode: "or" }, statistic: "words", text: fixedText("five words in this text") },
      windowControls: { startDragging: vi.fn(async () => {}), toggleMaximize: vi.fn(async () => {}) },
      ...overrides,
    };
    mounted = mount(<Toolbar {...props} />);
    return props;
  };

  it("shows a button per shown mode in the saved order, with their texts", () => {
    render({ settings: { ...LAYOUT_DEFAULTS, areaOrder: ["chat", "editor", "creator", "planner", "board", "browser"], modeButtons: { ...LAYOUT_DEFAULTS.modeButtons, board: false } } });
    expect(modeButtons().map((button) => [button.textContent, button.title, button.dataset.fileDropMode ?? ""])).toEqual([
      ["Chat", "Talk with other Velmar users", ""],
      ["Editor", "", "editor"],
      ["Canvas", "Custom views and creations for this file", ""],
      ["Planner", "", "planner"],
      ["Browser", "Browse the web inside Velmar", ""],
    ]);
    expect($(".stats-btn").textContent).toBe("5 words");
  });

  it("rewrites the mode order when a mode button is dragged, keeping hidden modes after", () => {
    const props = render({ settings: { ...LAYOUT_DEFAULTS, modeButtons: { ...LAYOUT_DEFAULTS.modeButtons, board: false } } });
    const areas = [...mounted!.host.querySelectorAll(".toolbar-reorderable-area")];
    areas.forEach((area, at) => setBox(area, { left: at * 80, top: 0, width: 80, height: 30 }));
    pointer(modeButtons()[1]!, "pointerdown", { x: 120, y: 10 });
    pointer(window, "pointermove", { x: 20, y: 10 });
    pointer(window, "pointerup", { x: 20, y: 10 });
    expect(props.onSettingsChange).toHaveBeenCalledWith({ areaOrder: ["planner", "editor", "browser", "creator", "chat", "board"] });
    // The click that ends the drag does not switch modes.
    click(modeButtons()[1]!);
    expect(props.onModeChange).not.toHaveBeenCalled();
  });

  it.each([
    ["editor", "board", false],
    ["board", "board", true],
  ] as [AppMode, AppMode, boolean][])("the Board button in %s", (appMode, expectedMode, togglesPicker) => {
    const onTogglePicker = vi.fn();
    const onSelectBoard = vi.fn();
    const props = render({ appMode, boardActions: { onTogglePicker, onSelectBoard } });
    click(modeButtons().find((button) => button.textContent === "Board")!);
    expect(vi.mocked(props.onModeChange).mock.calls).toEqual(togglesPicker ? [] : [[expectedMode]]);
    expect(onTogglePicker.mock.calls).toEqual(togglesPicker ? [[false]] : []);
    expect(onSelectBoard).toHaveBeenCalledTimes(togglesPicker ? 0 : 1);
    // The picker lets presses on its own button through, so this click is what toggles it.
    expect(modeButtons().find((button) => button.textContent === "Board")!.hasAttribute("data-board-picker-anchor")).toBe(true);
  });

  // A press at (10, 10), then the pointer's way: [x, buttons held] for each move, "up" for the release.
  it.each([
    ["the empty toolbar moved 4 px with the button held", ".toolbar", 1, [[12, 1], [14, 1], [20, 1]], [1, 0]],
    ["the empty toolbar moved less than 4 px", ".toolbar", 1, [[13, 1], "up"], [0, 0]],
    ["the empty toolbar, released before it moved", ".toolbar", 1, ["up", [30, 0], [40, 1]], [0, 0]],
    ["a button", ".stats-btn", 1, [[30, 1]], [0, 0]],
    ["the second press of a double click", ".toolbar", 2, ["dblclick", [30, 1]], [0, 1]],
  ] as const)("a press on %s", (_, selector, detail, moves, [drags, maximises]) => {
    const props = render();
    act(() => {
      $(selector).dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail, clientX: 10, clientY: 10 }));
      for (const move of moves) {
        if (move === "up") window.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
        else if (move === "dblclick") $(selector).dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
        else $(selector).dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: move[0], clientY: 10, buttons: move[1] }));
      }
    });
    expect(props.windowControls!.startDragging).toHaveBeenCalledTimes(drags);
    expect(props.windowControls!.toggleMaximize).toHaveBeenCalledTimes(maximises);
  });

  it("logs a window that cannot be moved and carries on", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    render({ windowControls: { startDragging: () => Promise.reject(new Error("no shell")), toggleMaximize: async () => {} } });
    await act(async () => {
      $(".toolbar").dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: 1 }));
      $(".toolbar").dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: 20, buttons: 1 }));
    });
    expect(warn).toHaveBeenCalledWith("Window: could not start moving the window", expect.any(Error));
  });

  it("hides the statistics button when there are Projects and the Projects button is off", () => {
    render({
      settings: { ...LAYOUT_DEFAULTS, showProjectsButton: false },
      stats: { projects: { hasProjects: true, selectedNames: ["Work"], combineMode: "or" }, statistic: "words", text: fixedText("") },
    });
    expect(mounted!.host.querySelector(".stats-btn")).toBeNull();
  });

  it("opens the Projects picker on hover and closes it 140 ms after leaving unless pinned", () => {
    vi.useFakeTimers();
    const picker = { open: false, at: null, pinned: false, onOpen: vi.fn(), onClose: vi.fn() };
    const stats = { projects: { hasProjects: true, selectedNames: [], combineMode: "or" as const }, statistic: "words" as const, text: fixedText("") };
    render({ stats: { ...stats, picker } });
    const wrapper = $(".stats-btn-wrapper");
    act(() => void wrapper.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    expect(picker.onOpen).toHaveBeenCalledOnce();
    mounted!.render(<Toolbar settings={LAYOUT_DEFAULTS} appMode="editor" previousMode={null} onModeChange={() => {}} onSettingsChange={() => {}} stats={{ ...stats, picker: { ...picker, open: true } }} />);
    act(() => void wrapper.dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: document.body })));
    act(() => vi.advanceTimersByTime(139));
    expect(picker.onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(picker.onClose).toHaveBeenCalledOnce();
    vi.useRealTimers();
  });
});

describe("the Projects picker hanging from the statistics button", () => {
  it.each([
    ["the button itself", ".stats-btn", false],
    ["a sidebar tab", ".sidebar-tab", false],
    ["a dialog", ".dialog-overlay p", false],
    ["a sidebar tab's add button", ".tab-add-btn", true],
    ["the editor", ".elsewhere", true],
  ])("a press on %s closes it: %s", (_case, selector, closes) => {
    const others = document.createElement("div");
    others.innerHTML = '<button class="sidebar-tab">Work</button><button class="tab-add-btn">+</button><div class="dialog-overlay"><p>Sure?</p></div><p class="elsewhere">x</p>';
    document.body.append(others);
    const picker = { open: true, at: null, pinned: true, onOpen: vi.fn(), onClose: vi.fn() };
    const stats = { projects: { hasProjects: true, selectedNames: [], combineMode: "or" as const }, statistic: "words" as const, text: fixedText(""), picker };
    mounted = mount(<Toolbar settings={LAYOUT_DEFAULTS} appMode="editor" previousMode={null} onModeChange={() => {}} onSettingsChange={() => {}} stats={stats} />);
    pointer(document.querySelector(selector)!, "pointerdown");
    expect(picker.onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
    others.remove();
  });

  it("closes on Escape", () => {
    const picker = { open: true, at: null, pinned: false, onOpen: vi.fn(), onClose: vi.fn() };
    const stats = { projects: { hasProjects: true, selectedNames: [], combineMode: "or" as const }, statistic: "words" as const, text: fixedText(""), picker };
    mounted = mount(<Toolbar settings={LAYOUT_DEFAULTS} appMode="editor" previousMode={null} onModeChange={() => {}} onSettingsChange={() => {}} stats={stats} />);
    key(document.body, "Escape");
    expect(picker.onClose).toHaveBeenCalledOnce();
  });
});

describe("toolbar in the layout", () => {
  it.each([
    ["editor", "Hide the Editor", "planner"],
    ["planner", "Open the Editor", "editor"],
  ] as [AppMode, string, AppMode][])("the Editor icon in %s is titled %j and leads to %s", (mode, title, expected) => {
    const onMode = vi.fn();
    mounted = mount(<Harness mode={mode} onMode={onMode} initial={{ modeIcons: { ...LAYOUT_DEFAULTS.modeIcons, editor: true } }} />);
    const icon = $(".toolbar-socials button[aria-label$='Editor']");
    expect(icon.title).toBe(title);
    click(icon);
    expect(onMode).toHaveBeenCalledWith(expected);
  });

  it("turns the split on and switches to the editor, then off", () => {
    const onMode = vi.fn();
    const onChange = vi.fn();
    mounted = mount(<Harness mode="browser" onMode={onMode} onChange={onChange} />);
    const split = () => $("[aria-label='Editor and Browser side by side']");
    expect(split().title).toBe("Show the editor and the Browser side by side");
    click(split());
    expect([onChange.mock.calls, onMode.mock.calls]).toEqual([[[{ browserSplit: true }]], [["editor"]]]);
    expect(split().title).toBe("Hide the Browser beside the editor");
    click(split());
    expect(onChange).toHaveBeenLastCalledWith({ browserSplit: false });
  });

  it("has no side-by-side button in the planner", () => {
    mounted = mount(<Harness mode="planner" />);
    expect(mounted.host.querySelector("[aria-label='Editor and Browser side by side']")).toBeNull();
  });

  it("shows the footer buttons that are on and switches modes with them", () => {
    const onMode = vi.fn();
    mounted = mount(<Harness mode="planner" onMode={onMode} initial={{ modeCorners: { ...LAYOUT_DEFAULTS.modeCorners, planner: true, creator: true, chat: true } }} />);
    const corners = [...mounted.host.querySelectorAll<HTMLElement>(".right-panel-corner-btn")];
    expect(corners.map((corner) => corner.title)).toEqual(["Hide the Planner", "Open the Canvas", "Open Chat"]);
    click(corners[0]!);
    expect(onMode).toHaveBeenCalledWith("editor");
  });

  it("draws the wrapper around every Browser button, each with its placement, and leaves the others bare", () => {
    const onMode = vi.fn();
    const REGIONS = ".toolbar-mode-toggle, .toolbar-socials, .right-panel-footer";
    const wrap = (button: ReactNode, placement: BrowserButtonPlacement) => <div className="test-wrap" data-placement={placement}>{button}</div>;
    mounted = mount(
      <Harness
        mode="planner"
        onMode={onMode}
        browserButtonWrapper={wrap}
        initial={{ modeIcons: { ...LAYOUT_DEFAULTS.modeIcons, editor: true }, modeCorners: { ...LAYOUT_DEFAULTS.modeCorners, browser: true, planner: true } }}
      />,
    );
    const wrapped = [...mounted.host.querySelectorAll<HTMLElement>(".test-wrap")].map((element) => [element.dataset.placement, element.querySelector("button")?.title, element.closest(REGIONS)?.className]);
    expect(wrapped).toEqual([
      ["tab", "Browse the web inside Velmar", "toolbar-mode-toggle"],
      ["icon", "Browse the web inside Velmar", "toolbar-socials"],
      ["corner", "Open the Browser", "right-panel-footer"],
    ]);
    expect(mounted.host.querySelectorAll(".test-wrap button")).toHaveLength(3);
    click($(".test-wrap[data-placement='icon'] button"));
    click($(".test-wrap[data-placement='corner'] button"));
    // The icon opens the Browser; the footer button, now current, goes back.
    expect(onMode.mock.calls).toEqual([["browser"], ["planner"]]);
  });
});
