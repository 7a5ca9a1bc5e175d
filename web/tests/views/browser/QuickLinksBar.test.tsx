import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { QuickLink } from "../../../src/model/browser/quickLinks";
import { DIAL_CLOSE_MS, DIAL_OPEN_MS, QuickLinksBar, type QuickLinksBarProps } from "../../../src/views/browser/QuickLinksBar";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const LINKS: QuickLink[] = [
  { id: "a", url: "https://www.alpha.example/", title: "Alpha" },
  { id: "b", url: "https://beta.example/", title: "" },
  { id: "c", url: "https://gamma.example/", title: "Gamma" },
];

let host: HTMLDivElement;
let root: Root;
let calls: string[];

function render(props: Partial<QuickLinksBarProps> = {}) {
  act(() =>
    root.render(
      <QuickLinksBar
        links={LINKS}
        placement="icon"
        alwaysShown={false}
        onOpen={(link) => calls.push(`open ${link.id}`)}
        onRemove={(link) => calls.push(`remove ${link.id}`)}
        onReorder={(dragged, target, side) => calls.push(`move ${dragged} ${side} ${target}`)}
        onCoverPageChange={(covering) => calls.push(`cover ${covering}`)}
        {...props}
      >
        <button type="button" className="toolbar-socials-btn">Globe</button>
      </QuickLinksBar>,
    ),
  );
}
const bar = () => host.querySelector<HTMLElement>(".quick-links")!;
const dial = () => host.querySelector<HTMLElement>(".quick-links-dial");
const link = (id: string) => host.querySelector<HTMLButtonElement>(`[data-quick-link-id="${id}"]`)!;
const pointer = (target: EventTarget, type: string, init: PointerEventInit = {}) =>
  act(() => void target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, ...init })));
// React makes its enter and leave events from the pointer moving over and out.
const hover = () => pointer(bar(), "pointerover", { relatedTarget: document.body });
const leave = () => pointer(bar(), "pointerout", { relatedTarget: document.body });
const openDial = () => {
  hover();
  act(() => vi.advanceTimersByTime(DIAL_OPEN_MS));
};

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe("the quick links bar", () => {
  it("opens the dial 120 ms after the pointer comes and closes it 250 ms after it leaves", () => {
    render();
    expect(bar().className).toBe("quick-links quick-links--icon");
    hover();
    act(() => vi.advanceTimersByTime(DIAL_OPEN_MS - 1));
    expect(dial()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(dial()!.getAttribute("aria-label")).toBe("Quick Links");
    leave();
    act(() => vi.advanceTimersByTime(DIAL_CLOSE_MS - 1));
    hover();
    act(() => vi.advanceTimersByTime(DIAL_CLOSE_MS));
    expect(dial()).not.toBeNull();
    leave();
    act(() => vi.advanceTimersByTime(DIAL_CLOSE_MS));
    expect(dial()).toBeNull();
  });

  it.each([
    ["always shown beside the icon", { alwaysShown: true, placement: "icon" as const }, "inline"],
    ["always shown in the tab still uses the dial", { alwaysShown: true, placement: "tab" as const }, "dial"],
    ["no links", { links: [] }, "none"],
  ])("%s", (_, props, shown) => {
    render(props);
    openDial();
    const kind = host.querySelector(".quick-links-inline") ? "inline" : dial() ? "dial" : "none";
    expect(kind).toBe(shown);
    if ("placement" in props && props.placement === "tab") expect(bar().classList.contains("toolbar-mode-button-wrap")).toBe(true);
  });

  it("names each link by its title or host and shows both in its tooltip", () => {
    render({ alwaysShown: true, placement: "corner" });
    expect(LINKS.map((l) => [link(l.id).getAttribute("aria-label"), link(l.id).title, link(l.id).className])).toEqual([
      ["Alpha", "Alpha\nalpha.example", "right-panel-ai-button quick-link"],
      ["beta.example", "beta.example", "right-panel-ai-button quick-link"],
      ["Gamma", "Gamma\ngamma.example", "right-panel-ai-button quick-link"],
    ]);
  });
});

describe("pressing and dragging a link", () => {
  beforeEach(() => {
    render();
    openDial();
    // jsdom lays nothing out: each link stands 40 pixels wide, side by side.
    LINKS.forEach((l, i) => (link(l.id).getBoundingClientRect = () => ({ left: i * 40, width: 40, top: 0, height: 40, right: i * 40 + 40, bottom: 40, x: i * 40, y: 0, toJSON: () => ({}) })));
    document.elementFromPoint = (x: number) => link(LINKS[Math.min(2, Math.floor(x / 40))]!.id);
  });
  const press = (id: string, x: number) => pointer(link(id), "pointerdown", { clientX: x, clientY: 20 });
  const moveTo = (x: number) => {
    pointer(window, "pointermove", { clientX: x, clientY: 20 });
    act(() => vi.advanceTimersByTime(20));
  };
  const release = (x: number) => pointer(window, "pointerup", { clientX: x, clientY: 20 });

  it("opens the link when released within 4 pixels", () => {
    press("a", 10);
    moveTo(14);
    release(14);
    expect(calls).toEqual(["open a"]);
    expect(dial()).toBeNull();
  });

  it.each([
    [85, "move a before c", "quick-link--drop-left"],
    [115, "move a after c", "quick-link--drop-right"],
  ])("reorders once moved 5 pixels or more, dropped at %d", (x, move, mark) => {
    press("a", 10);
    moveTo(15);
    moveTo(x);
    expect(link("c").classList.contains(mark)).toBe(true);
    expect(link("a").classList.contains("quick-link--dragging")).toBe(true);
    release(x);
    act(() => link("a").click());
    expect(calls).toEqual([move]);
  });

  it("does nothing when dropped on itself, and Escape ends a drag", () => {
    press("a", 10);
    moveTo(30);
    release(30);
    press("b", 50);
    moveTo(90);
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    release(90);
    expect(calls).toEqual([]);
  });
});

describe("the removal menu", () => {
  it("removes the link with its one entry", () => {
    render({ alwaysShown: true });
    act(() => void link("b").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 })));
    const menu = host.querySelector<HTMLElement>(".context-menu.quick-links-menu")!;
    expect([menu.getAttribute("role"), menu.getAttribute("aria-label"), menu.textContent]).toEqual(["menu", "beta.example", "Remove from Quick Links"]);
    act(() => menu.querySelector("button")!.click());
    expect(calls).toEqual(["remove b"]);
    expect(host.querySelector(".quick-links-menu")).toBeNull();
  });

  it("closes on a press outside, without removing", () => {
    render({ alwaysShown: true });
    act(() => void link("a").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 })));
    pointer(document.body, "pointerdown");
    expect(host.querySelector(".quick-links-menu")).toBeNull();
    expect(calls).toEqual([]);
  });
});

describe("covering the Browser pane", () => {
  it.each([
    ["its closing", () => {
      leave();
      act(() => vi.advanceTimersByTime(DIAL_CLOSE_MS));
    }],
    // Its button switched off while the dial was open: the page must not stay frozen.
    ["the bar going away", () => act(() => root.render(null))],
  ])("reports the dial over the visible pane, and %s", (_, end) => {
    const pane = document.body.appendChild(document.createElement("div"));
    pane.className = "editor-mode-pane editor-mode-pane--browser";
    pane.getBoundingClientRect = () => ({ left: 0, top: 30, right: 800, bottom: 600, width: 800, height: 570, x: 0, y: 30, toJSON: () => ({}) });
    const box = { left: 10, top: 20, right: 200, bottom: 60, width: 190, height: 40, x: 10, y: 20, toJSON: () => ({}) };
    const measure = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return this === pane ? pane.getBoundingClientRect() : box;
    });
    try {
      render();
      openDial();
      end();
      expect(calls).toEqual(["cover true", "cover false"]);
    } finally {
      measure.mockRestore();
      pane.remove();
    }
  });

  it("judges the removal menu where it stands once placed, not where it first appears", () => {
    // The pane starts below the toolbar; the menu opens below a toolbar link and reaches into it.
    const pane = document.body.appendChild(document.createElement("div"));
    pane.className = "editor-mode-pane editor-mode-pane--browser";
    const rect = (left: number, top: number, width: number, height: number) =>
      ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
    const measure = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      if (this === pane) return rect(0, 100, 1024, 600);
      if (this.classList.contains("quick-links-menu")) return rect(parseFloat(this.style.left) || 0, parseFloat(this.style.top) || 0, 150, 30);
      return rect(10, 40, 28, 28);
    });
    try {
      render({ alwaysShown: true });
      act(() => void link("a").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 })));
      expect(host.querySelector<HTMLElement>(".quick-links-menu")!.style.top).toBe("74px");
      expect(calls).toEqual(["cover true"]);
      pointer(document.body, "pointerdown");
      expect(calls).toEqual(["cover true", "cover false"]);
    } finally {
      measure.mockRestore();
      pane.remove();
    }
  });
});
