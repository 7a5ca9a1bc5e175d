import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStateCell } from "../../../src/stores/activation";
import { LiveText, type ShownAlready } from "../../../src/app/window";
import { mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] }));
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

// A text source, and a view that draws it and can change it as its own editor would.
function drawnText(initial: string) {
  const cell = createStateCell(initial);
  const drawn: string[] = [];
  let own: ShownAlready = () => undefined;
  mounted = mount(
    <LiveText source={{ read: cell.get, subscribe: cell.subscribe }}>
      {(text, shownAlready) => {
        drawn.push(text);
        own = shownAlready;
        return <span>{text}</span>;
      }}
    </LiveText>,
  );
  return {
    drawn,
    typed: (text: string) => act(() => own(() => cell.update(() => text))),
    outside: (text: string) => act(() => cell.update(() => text)),
    read: cell.get,
  };
}

const nextFrame = () => act(() => vi.advanceTimersToNextFrame());
const settle = () => act(() => vi.runAllTimers());

describe("a live text", () => {
  it("draws its view's own changes after the next frame, the newest once, while the source has them at once", () => {
    const text = drawnText("a");
    text.typed("ab");
    text.typed("abc");
    expect(text.read()).toBe("abc");
    expect(text.drawn).toEqual(["a"]);
    nextFrame();
    settle();
    expect(text.drawn).toEqual(["a", "abc"]);
    expect(mounted!.host.textContent).toBe("abc");
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    ["with nothing waiting", false],
    ["while its own change waits", true],
  ])("draws a change from elsewhere at once %s", (_, waiting) => {
    const text = drawnText("a");
    if (waiting) text.typed("ab");
    text.outside("from disk");
    expect(text.drawn).toEqual(["a", "from disk"]);
    // What still waits draws nothing new.
    settle();
    expect(text.drawn).toEqual(["a", "from disk"]);
  });

  it.each([
    ["its own change waits", ["ab"], ["a"]],
    ["its own change waits again after a change from elsewhere", ["ab", "from disk", "from disk!"], ["a", "from disk"]],
  ])("leaves nothing waiting once its view is gone while %s", (_, changes, drawn) => {
    const text = drawnText("a");
    changes.forEach((change, index) => (index === 1 ? text.outside(change) : text.typed(change)));
    mounted!.unmount();
    mounted = undefined;
    expect(vi.getTimerCount()).toBe(0);
    expect(text.drawn).toEqual(drawn);
  });
});
