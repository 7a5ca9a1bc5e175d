import { afterEach, describe, expect, it, vi } from "vitest";
import { createFrameScheduler, ScrubbableNumber, startColumnResize } from "../../src/ui";
import { fire, mount } from "./dom";

afterEach(() => vi.useRealTimers());

const pointer = (type: string, clientX: number, init: PointerEventInit = {}) =>
  new PointerEvent(type, { bubbles: true, cancelable: true, clientX, pointerId: 1, button: 0, ...init });

describe("frame scheduler", () => {
  it("delivers only the latest value once per frame; flush delivers now, cancel drops", () => {
    const frames: FrameRequestCallback[] = [];
    const seen: number[] = [];
    const scheduler = createFrameScheduler<number>((value) => seen.push(value), (callback) => frames.push(callback), () => frames.pop());
    scheduler.schedule(1);
    scheduler.schedule(2);
    expect(frames).toHaveLength(1);
    frames.shift()!(0);
    expect(seen).toEqual([2]);
    scheduler.schedule(3);
    scheduler.flush();
    expect([seen, frames.length]).toEqual([[2, 3], 0]);
    scheduler.schedule(4);
    scheduler.cancel();
    scheduler.flush();
    expect(seen).toEqual([2, 3]);
  });
});

describe("column resize drag", () => {
  it.each(["pointerup", "pointercancel"])("styles the page while dragging and reports the final width on %s", (ending) => {
    vi.useFakeTimers();
    const widths: number[] = [];
    const onEnd = vi.fn();
    const press = { clientX: 100, preventDefault: vi.fn() };
    startColumnResize(press, { widthForDelta: (delta) => 300 + delta, onWidth: (width) => widths.push(width), onEnd });
    expect(press.preventDefault).toHaveBeenCalled();
    expect(document.body.classList.contains("panel-resizing")).toBe(true);
    expect([document.body.style.cursor, document.body.style.userSelect]).toEqual(["col-resize", "none"]);
    fire(window, pointer("pointermove", 120));
    fire(window, pointer("pointermove", 90));
    fire(window, pointer(ending, 90));
    expect(widths).toEqual([290]);
    expect(onEnd).toHaveBeenCalledOnce();
    expect([document.body.className, document.body.style.cursor, document.body.style.userSelect]).toEqual(["", "", ""]);
    fire(window, pointer("pointermove", 500));
    vi.runAllTimers();
    expect(widths).toEqual([290]);
  });
});

describe("scrubbable number", () => {
  function setup(value = 3) {
    const onChange = vi.fn();
    const view = mount(<ScrubbableNumber label="Grid columns" value={value} min={1} max={6} onChange={onChange} />);
    const spin = view.host.querySelector<HTMLElement>('[role="spinbutton"]')!;
    spin.setPointerCapture = vi.fn();
    spin.releasePointerCapture = vi.fn();
    return { view, spin, onChange };
  }

  it("labels its parts and disables the button at each bound", () => {
    const { view, spin } = setup(1);
    expect(view.host.querySelector('[role="group"]')?.getAttribute("aria-label")).toBe("Grid columns");
    expect(spin.title).toBe("Drag left or right");
    const button = (name: string) => view.host.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`)!;
    expect([button("Fewer grid columns").disabled, button("More grid columns").disabled]).toEqual([true, false]);
    view.unmount();
  });

  it("changes by one per 24 pixels of drag, clamped, reporting each value once", () => {
    const { view, spin, onChange } = setup(3);
    fire(spin, pointer("pointerdown", 100));
    expect(spin.setPointerCapture).toHaveBeenCalledWith(1);
    for (const x of [110, 124, 130, 148, 60, 0]) fire(spin, pointer("pointermove", x));
    fire(spin, pointer("pointerup", 0));
    expect(onChange.mock.calls.map(([value]) => value)).toEqual([4, 5, 2, 1]);
    view.unmount();
  });

  it.each([
    ["ArrowLeft", 2],
    ["ArrowDown", 2],
    ["ArrowRight", 4],
    ["ArrowUp", 4],
  ])("%s steps to %i", (key, expected) => {
    const { view, spin, onChange } = setup(3);
    fire(spin, new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    expect(onChange).toHaveBeenCalledWith(expected);
    view.unmount();
  });
});
