import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStateCell } from "../../../src/stores/activation";
import { LiveText, type ShownAlready } from "../../../src/app/window";
import type { ValueMark } from "../../../src/views/editor";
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

// A source with versions, as the document set's: a new state at every change of it.
function markedText(initial: string) {
  const cell = createStateCell({ content: initial });
  const drawn: [string, ValueMark | undefined][] = [];
  let own: ShownAlready = () => undefined;
  mounted = mount(
    <LiveText source={{ read: () => cell.get().content, subscribe: cell.subscribe, version: cell.get }}>
      {(text, shownAlready, mark) => {
        drawn.push([text, mark]);
        own = shownAlready;
        return <span>{text}</span>;
      }}
    </LiveText>,
  );
  return {
    drawn,
    typed: (text: string) => act(() => own(() => cell.update(() => ({ content: text })))),
    outside: (text: string) => act(() => cell.update(() => ({ content: text }))),
    // Another part of the state changed, the text not.
    touched: () => act(() => cell.update((state) => ({ ...state }))),
  };
}

describe("a live text's marks", () => {
  type Step = (text: ReturnType<typeof markedText>) => void;
  const typed = (next: string): Step => (text) => text.typed(next);
  const outside = (next: string): Step => (text) => text.outside(next);
  const touched: Step = (text) => text.touched();
  it.each<[string, Step[], [string, boolean][]]>([
    ["its own change", [typed("ab")], [["ab", true]]],
    ["two own changes in one frame", [typed("ab"), typed("abc")], [["abc", true]]],
    ["a change from elsewhere", [outside("from disk")], [["from disk", false]]],
    ["a change from elsewhere while its own waits", [typed("ab"), outside("from disk")], [["from disk", false]]],
    ["a change from elsewhere back to the text drawn before its own", [typed("ab"), outside("a")], [["a", false]]],
    ["its own change, then another part of the state changed", [typed("ab"), touched], [["ab", false]]],
    ["its own change after a change from elsewhere", [outside("from disk"), typed("from disk!")], [["from disk", false], ["from disk!", true]]],
  ])("marks as the view's own only a text it changed itself last: %s", (_name, steps, after) => {
    const text = markedText("a");
    for (const step of steps) step(text);
    nextFrame();
    settle();
    const [first, ...later] = text.drawn;
    expect(first).toEqual(["a", { revision: 1, own: false }]);
    expect(later.map(([drawn, mark]) => [drawn, mark!.own])).toEqual(after);
    // Each new drawing has a revision of its own.
    expect(new Set(text.drawn.map(([, mark]) => mark!.revision)).size).toBe(text.drawn.length);
  });

});
