import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStateCell } from "../../../src/stores/activation";
import { CanvasPaneGate, canvasOwnerAllowed, countAfterChange, countText, EditorPaneContent, installScrollMarker, useTextCounts, type CanvasOwner } from "../../../src/app/window";
import { click, mount, type Mounted } from "../../ui/dom";
import { randomTextEdit, seededRandom } from "../../seededRandom";

let mounted: Mounted | undefined;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

describe("text counts", () => {
  it.each([
    ["", 0, 0],
    ["   \n\t ", 0, 6],
    ["one", 1, 3],
    ["  two  words\nhere ", 3, 18],
    // Every white space the pattern \s knows parts words; others do not.
    ["a\u00a0b\u2003c\u3000d\ufeffe\u2028f\vg", 7, 13],
    ["a\u200bb\u0085c", 1, 5],
  ])("%j has %d words and %d characters", (text, words, characters) => {
    expect(countText(text)).toEqual({ words, characters });
  });

  const LONG = "word ".repeat(100_000);
  it.each([
    ["a letter typed inside a word", "one two three", "one twXo three"],
    ["a letter typed after a word's end", "one two", "one twoX"],
    ["a space splitting a word", "one twothree", "one two three"],
    ["a space deleted, joining two words", "one two three", "one twothree"],
    ["a word typed into white space", "one   two", "one x two"],
    ["a new word at the start", "one two", "X one two"],
    ["the last word deleted", "one two", "one "],
    ["a white space other than a blank", "one two", "one\u3000two"],
    ["everything replaced", "one two", "  a b c  "],
    ["an emoji next to one", "a 😀 b", "a 😁 b"],
    ["a letter deep in a long text", LONG, `${LONG.slice(0, 250_001)}x${LONG.slice(250_001)}`],
    ["a space deep in a long text", LONG, `${LONG.slice(0, 250_002)} ${LONG.slice(250_002)}`],
  ])("counts from the last count after %s", (_name, before, after) => {
    expect(countAfterChange(before, countText(before).words, after)).toBe(countText(after).words);
  });

  // Spaces of several kinds, emoji and lone halves of pairs, typed and deleted anywhere.
  it.each([1, 2, 3, 4])("counts from the last count as the whole count does through random edits (seed %i)", (seed) => {
    const rand = seededRandom(seed);
    const pieces = ["a", "b", " ", "  ", "\n", "\t", "\u00a0", "\u3000", "\ufeff", "😀", "\ud83d", "\ude00", "é", "word"];
    let text = "one two  three\nfour";
    for (let step = 0; step < 400; step++) {
      const next = randomTextEdit(rand, text, pieces);
      const words = countAfterChange(text, countText(text).words, next);
      expect(words, `${JSON.stringify(text)} -> ${JSON.stringify(next)}`).toBe(countText(next).words);
      text = next;
    }
  });

  it("leaves a change too long to count at once to the sliced count", () => {
    expect(countAfterChange("a", 1, `a ${LONG}${LONG}`)).toBeNull();
    // One word as long: widened to the whole word, it is as long.
    const word = "x".repeat(600_000);
    expect(countAfterChange(word, 1, `${word.slice(0, 300_000)}y${word.slice(300_000)}`)).toBeNull();
  });

  // The text as the document set holds it: changed by typing, heard by the counts alone.
  const typedText = (initial: string) => {
    const cell = createStateCell(initial);
    return { source: { read: cell.get, subscribe: cell.subscribe }, type: (text: string) => act(() => cell.update(() => text)) };
  };

  it("settles 120 ms after the text last changed, re-rendering its host only when the counts change", () => {
    const text = typedText("a");
    let renders = 0;
    function Counts() {
      renders++;
      const { words } = useTextCounts(text.source);
      return <span>{words}</span>;
    }
    mounted = mount(<Counts />);
    text.type("a b");
    act(() => vi.advanceTimersByTime(100));
    text.type("a b c");
    text.type("a b cd");
    act(() => vi.advanceTimersByTime(119));
    expect(mounted.host.textContent).toBe("1");
    expect(renders).toBe(1);
    act(() => vi.advanceTimersByTime(1));
    expect(mounted.host.textContent).toBe("3");
    expect(renders).toBe(2);
    // Same counts after the next pause: no render at all.
    text.type("a b ce");
    act(() => vi.runAllTimers());
    expect(renders).toBe(2);
  });

  it("counts a long text a slice per task, and a change meanwhile starts over", () => {
    const long = "word ".repeat(200_000);
    const text = typedText("a");
    function Counts() {
      const { words } = useTextCounts(text.source);
      return <span>{words}</span>;
    }
    mounted = mount(<Counts />);
    text.type(long);
    act(() => vi.advanceTimersByTime(120));
    expect(mounted.host.textContent).toBe("1");
    text.type(`${long}more`);
    // The older count stopped: its slices would have finished by now.
    act(() => vi.advanceTimersByTime(119));
    expect(mounted.host.textContent).toBe("1");
    act(() => vi.runAllTimers());
    expect(mounted.host.textContent).toBe("200001");
    // Once counted to its end, a key's change is counted in the one task after the pause.
    text.type(`word ${long}more`);
    act(() => vi.advanceTimersByTime(120));
    expect(mounted.host.textContent).toBe("200002");
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("scroll marker", () => {
  it("marks a scrolling element until 650 ms after its last scroll", () => {
    const remove = installScrollMarker();
    const list = document.body.appendChild(document.createElement("div"));
    const scroll = () => list.dispatchEvent(new Event("scroll"));
    scroll();
    expect(list.classList.contains("scrollbar--scrolling")).toBe(true);
    vi.advanceTimersByTime(600);
    scroll();
    vi.advanceTimersByTime(649);
    expect(list.classList.contains("scrollbar--scrolling")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(list.classList.contains("scrollbar--scrolling")).toBe(false);
    remove();
    list.remove();
  });
});

describe("canvas pane", () => {
  it.each([
    [{ path: "/lib/Notes/Plan.md", saved: true, locked: false }, true],
    [{ path: "/lib/Notes/Plan.md", saved: false, locked: false }, false],
    [{ path: "/lib/Notes/Plan.md", saved: true, locked: true }, false],
    [{ path: "/lib/Notes/Plan.mdlock", saved: true, locked: false }, false],
    [{ path: "/lib/Notes/Conversations/Chat.md", saved: true, locked: false }, false],
    [{ path: "/lib/Designs/Poster.md", saved: true, locked: false }, false],
    [{ path: "/lib/Conversations.md", saved: true, locked: false }, true],
    [null, false],
  ] as [CanvasOwner | null, boolean][])("%j may own creations: %s", (owner, expected) => {
    expect(canvasOwnerAllowed(owner)).toBe(expected);
  });

  it("explains why there is no workspace", () => {
    mounted = mount(<CanvasPaneGate owner={null}>{() => "workspace"}</CanvasPaneGate>);
    expect(mounted.host.textContent).toBe("Open a saved document from the sidebar to start creating.");
  });
});

describe("editor pane", () => {
  const base = { canvasMode: false, fileView: true, showOutline: false, onOpenOutline: () => {} };

  it("shows the empty state and offers an Overview when asked", () => {
    const onCreateOverview = vi.fn();
    mounted = mount(<EditorPaneContent {...base} hasDocument={false} onCreateOverview={onCreateOverview} />);
    expect(mounted.host.textContent).toBe("No file selectedOpen a file from the sidebar or create a new oneCreate Overview");
    click(mounted.host.querySelector("button")!);
    expect(onCreateOverview).toHaveBeenCalledOnce();
  });

  it.each([
    [true, true, "outline"],
    [false, true, "Open outline"],
    [true, false, ""],
  ])("with outline %s in file view %s shows %j beside the editor", (showOutline, fileView, expected) => {
    mounted = mount(
      <EditorPaneContent {...base} hasDocument fileView={fileView} showOutline={showOutline} outline={<span>outline</span>}>
        <div className="editor" />
      </EditorPaneContent>,
    );
    expect(mounted.host.textContent).toBe(expected);
    expect(mounted.host.querySelector(".editor-content--page-mode")).not.toBeNull();
  });

  it.each([
    [true, "Opening…"],
    [false, null],
  ])("with a document on its way %s says so over the editor", (loading, sign) => {
    mounted = mount(
      <EditorPaneContent {...base} hasDocument loading={loading}>
        <div className="editor" />
      </EditorPaneContent>,
    );
    expect(mounted.host.querySelector(".editor-content > [role=status]")?.textContent ?? null).toBe(sign);
  });
});
