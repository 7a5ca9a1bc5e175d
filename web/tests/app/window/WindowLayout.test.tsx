import { act, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppMode } from "../../../src/app/window";
import { click, mount, pointer, setBox, setWindowSize, type Mounted } from "../../ui/dom";
import { Harness, switchMode } from "./harness";

let mounted: Mounted | undefined;
beforeEach(() => {
  setWindowSize(1600, 900);
  vi.stubGlobal("matchMedia", () => ({ matches: true, addEventListener() {}, removeEventListener() {} }));
});
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.unstubAllGlobals();
});

const $ = <T extends Element = HTMLElement>(selector: string) => mounted!.host.querySelector<T & HTMLElement>(selector)!;
const width = (selector: string) => $(selector).style.width;

function drag(handle: Element, fromX: number, toX: number) {
  pointer(handle, "pointerdown", { x: fromX });
  pointer(window, "pointermove", { x: toX });
  pointer(window, "pointerup", { x: toX });
}

describe("pane widths", () => {
  it.each([
    [100, "350px"],
    [400, "500px"],
    [-200, "200px"],
  ])("dragging the sidebar handle by %d px gives %s", (delta, expected) => {
    const onChange = vi.fn();
    mounted = mount(<Harness onChange={onChange} />);
    expect(width(".sidebar")).toBe("250px");
    drag($(".sidebar-resize-handle"), 250, 250 + delta);
    expect(width(".sidebar")).toBe(expected);
    expect(onChange).toHaveBeenLastCalledWith({ leftSidebarWidth: Number.parseInt(expected) });
    expect(document.body.classList.contains("panel-resizing")).toBe(false);
  });

  it.each([
    [-200, "600px"],
    // The editor keeps 400 px beside the 250 px sidebar in the 1600 px window.
    [-2000, "950px"],
    [300, "280px"],
  ])("dragging the right panel handle by %d px gives %s", (delta, expected) => {
    mounted = mount(<Harness />);
    drag($(".right-panel-resize-handle"), 1200, 1200 + delta);
    expect(width(".right-panel")).toBe(expected);
  });

  it("holds a stored right panel width to 80 % of the window when applied, and as the window shrinks", () => {
    const onChange = vi.fn();
    setWindowSize(2400, 900);
    mounted = mount(<Harness initial={{ rightPanelWidth: 2200, showLeftSidebar: false }} onChange={onChange} />);
    expect(width(".right-panel")).toBe("1920px");
    act(() => {
      setWindowSize(3000, 800);
      window.dispatchEvent(new Event("resize"));
    });
    expect(width(".right-panel")).toBe("2200px");
    // Narrower still, the editor's own minimum holds the panel further.
    act(() => {
      setWindowSize(1000, 800);
      window.dispatchEvent(new Event("resize"));
    });
    expect(width(".right-panel")).toBe("600px");
    act(() => {
      setWindowSize(3000, 800);
      window.dispatchEvent(new Event("resize"));
    });
    // The stored width was never overwritten, so a wider window shows it again.
    expect(width(".right-panel")).toBe("2200px");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("gives way to the editor in a narrow window: the right panel first, then the sidebar, stored widths untouched", () => {
    const onChange = vi.fn();
    mounted = mount(<Harness onChange={onChange} />);
    const resize = (w: number) =>
      act(() => {
        setWindowSize(w, 600);
        window.dispatchEvent(new Event("resize"));
      });
    resize(960);
    expect([width(".sidebar"), width(".right-panel")]).toEqual(["250px", "310px"]);
    resize(800);
    expect([width(".sidebar"), width(".right-panel")]).toEqual(["200px", "0px"]);
    expect($(".right-panel").getAttribute("aria-hidden")).toBe("true");
    resize(500);
    expect([width(".sidebar"), width(".right-panel")]).toEqual(["0px", "0px"]);
    resize(1600);
    expect([width(".sidebar"), width(".right-panel")]).toEqual(["250px", "400px"]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("hides the sidebar at zero width but keeps its content", () => {
    mounted = mount(<Harness initial={{ showLeftSidebar: false }} />);
    expect(width(".sidebar")).toBe("0px");
    expect($(".sidebar").classList.contains("sidebar--hidden")).toBe(true);
    expect($(".test-sidebar").textContent).toBe("Folders");
  });

  it("focus mode hides both side regions", () => {
    mounted = mount(<Harness initial={{ focusMode: true }} />);
    expect([width(".sidebar"), width(".right-panel")]).toEqual(["0px", "0px"]);
    expect($(".app").classList.contains("app--focus-mode")).toBe(true);
  });
});

describe("browser split", () => {
  const browser = { browser: () => <div className="test-browser">web</div> };

  it.each([
    [100, "0.6"],
    [1000, "0.8"],
    [-1000, "0.2"],
  ])("the separator moved %d px over a 1000 px area gives %s", (delta, expected) => {
    const onChange = vi.fn();
    mounted = mount(<Harness initial={{ browserSplit: true }} panes={browser} onChange={onChange} />);
    setBox($(".editor-area"), { left: 0, top: 0, width: 1000, height: 600 });
    drag($("[aria-label='Resize the editor and the Browser']"), 500, 500 + delta);
    expect($(".editor-area").style.getPropertyValue("--browser-split-ratio")).toBe(expected);
  });

  it("resets to half on a double click", () => {
    mounted = mount(<Harness initial={{ browserSplit: true, browserSplitRatio: 0.7 }} panes={browser} />);
    act(() => void $(".browser-split-separator").dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    expect($(".editor-area").style.getPropertyValue("--browser-split-ratio")).toBe("0.5");
  });

  it("shows the browser beside the editor only in the editor mode", () => {
    mounted = mount(<Harness initial={{ browserSplit: true }} panes={browser} />);
    expect($(".editor-area").classList.contains("editor-area--split")).toBe(true);
    expect($(".editor-mode-pane--browser").hidden).toBe(false);
    act(() => switchMode("planner"));
    expect($(".editor-area").classList.contains("editor-area--split")).toBe(false);
    expect($(".editor-mode-pane--browser").hidden).toBe(true);
  });
});

describe("panes", () => {
  function Counter({ name }: { name: string }) {
    const [count, setCount] = useState(0);
    return (
      <button type="button" className={`counter-${name}`} onClick={() => setCount(count + 1)}>
        {count}
      </button>
    );
  }
  const panes = Object.fromEntries((["editor", "planner", "board", "browser", "creator", "chat"] as AppMode[]).map((mode) => [mode, () => <Counter name={mode} />]));
  const present = () => [...mounted!.host.querySelectorAll<HTMLElement>(".editor-mode-pane")].map((pane) => `${pane.className.replace("editor-mode-pane editor-mode-pane--", "")}${pane.hidden ? " (hidden)" : ""}`);

  it("creates editor, planner and board panes on first show and keeps them with their state", () => {
    mounted = mount(<Harness panes={panes} />);
    expect(present()).toEqual(["editor"]);
    click($(".counter-editor"));
    act(() => switchMode("planner"));
    expect(present()).toEqual(["editor (hidden)", "planner"]);
    act(() => switchMode("editor"));
    expect($(".counter-editor").textContent).toBe("1");
    expect(present()).toEqual(["editor", "planner (hidden)"]);
  });

  it.each(["creator", "chat"] as AppMode[])("the %s pane exists only while current", (mode) => {
    mounted = mount(<Harness panes={panes} />);
    act(() => switchMode(mode));
    expect(present()).toEqual(["editor (hidden)", mode]);
    act(() => switchMode("board"));
    expect(present()).toEqual(["editor (hidden)", "board"]);
  });

  it("keeps the browser pane once created", () => {
    mounted = mount(<Harness panes={panes} />);
    act(() => switchMode("browser"));
    click($(".counter-browser"));
    act(() => switchMode("editor"));
    expect(present()).toEqual(["editor", "browser (hidden)"]);
    act(() => switchMode("browser"));
    expect($(".counter-browser").textContent).toBe("1");
  });

  it("marks the editor as a drop target only in the editor mode with a document", () => {
    mounted = mount(<Harness panes={panes} />);
    expect($(".editor-area").dataset.resourceDropTarget).toBe("editor");
    expect($(".sidebar").dataset.resourceDropTarget).toBe("left-sidebar");
    expect($(".right-panel").dataset.resourceDropTarget).toBe("right-panel");
    act(() => switchMode("planner"));
    expect($(".editor-area").dataset.resourceDropTarget).toBeUndefined();
  });
});

describe("root", () => {
  it("carries the theme attributes and the accent variables", () => {
    mounted = mount(<Harness initial={{ accentColor: "#336699", themeMode: "light", themeId: "minimal", viewAnimation: "fade" }} />);
    const app = $(".app");
    expect([app.dataset.theme, app.dataset.appTheme]).toEqual(["light", "minimal"]);
    expect(app.style.getPropertyValue("--accent")).toBe("#336699");
    expect(app.style.getPropertyValue("--accent-btn")).toBe("#24476b");
    expect(app.style.getPropertyValue("--note-color-red")).toMatch(/^oklch\(/);
    expect($(".editor-area").dataset.viewAnimation).toBe("fade");
  });

  it.each([
    [true, true],
    [false, false],
  ])("takes no input and says it is busy while the saved state loads (loading %s)", (loading, busy) => {
    mounted = mount(<Harness loading={loading} />);
    const app = $(".app");
    expect([app.hasAttribute("inert"), app.getAttribute("aria-busy")]).toEqual(busy ? [true, "true"] : [false, null]);
  });
});
