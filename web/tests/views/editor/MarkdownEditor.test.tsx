import type { Editor } from "@tiptap/core";
import { act, createRef, useRef, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { markdownSerializer } from "../../../src/model/markdown";
import { MarkdownEditor, RAW_EDITING_NOTICE, type MarkdownEditorHandle, type MarkdownEditorProps, type ValueMark } from "../../../src/views/editor";
import { paste, type } from "./harness";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let setValue: (value: string) => void;
let onChange: ReturnType<typeof vi.fn<(markdown: string) => void>>;
let origins: string[];
const handle = createRef<MarkdownEditorHandle>();

beforeEach(() => {
  vi.useFakeTimers();
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  onChange = vi.fn();
  origins = [];
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

/** A host that keeps the value the editor reports, as the document view does. */
function mount(initial: string, props: Partial<MarkdownEditorProps> = {}) {
  function Host(extra: Partial<MarkdownEditorProps>) {
    const [value, set] = useState(initial);
    setValue = set;
    return (
      <MarkdownEditor
        ref={handle}
        value={value}
        onChange={(markdown, origin) => {
          onChange(markdown);
          origins.push(origin);
          set(markdown);
        }}
        {...extra}
      />
    );
  }
  act(() => root.render(<Host {...props} />));
  return (next: Partial<MarkdownEditorProps>) => act(() => root.render(<Host {...props} {...next} />));
}

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const textarea = () => host.querySelector("textarea");
const notice = () => host.querySelector("[role=status]")?.textContent ?? null;
const visible = () => !host.querySelector<HTMLElement>(".markdown-editor-scroll")!.hidden;
const editor = () => (host.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;

function typeRaw(text: string) {
  const area = textarea()!;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(area, text);
    area.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("choosing the mode", () => {
  it("edits a task list raw with the notice, and returns to visual 300 ms after the box is gone", async () => {
    mount("- [ ] item");
    expect(textarea()!.value).toBe("- [ ] item");
    expect(notice()).toBe(RAW_EDITING_NOTICE);
    expect(visible()).toBe(false);
    typeRaw("- item");
    expect(onChange).toHaveBeenLastCalledWith("- item");
    expect(textarea()).not.toBeNull();
    await wait(299);
    expect(textarea()).not.toBeNull();
    await wait(1);
    expect(textarea()).toBeNull();
    expect(visible()).toBe(true);
    expect(editor().getHTML()).toContain("<li><p>item</p></li>");
  });

  it("switches to raw 300 ms after the visual editor produced HTML", async () => {
    mount("text");
    act(() => void editor().commands.insertContentAt(5, "<div>"));
    expect(onChange).toHaveBeenLastCalledWith("text<div>");
    expect(textarea()).toBeNull();
    await wait(300);
    expect(textarea()!.value).toBe("text<div>");
  });

  it("never shows the notice while raw editing is forced, and analyses typed text once it is lifted", () => {
    const rerender = mount("# Plain", { rawMode: true });
    expect(textarea()!.value).toBe("# Plain");
    expect(notice()).toBeNull();
    typeRaw("# Plain text");
    rerender({ rawMode: false });
    expect(textarea()).toBeNull();
    expect(editor().state.doc.firstChild!.textContent).toBe("Plain text");
  });

  // The editor's last text, brought back from elsewhere after another text
  // (another program, a second view): nothing says the editor chose it, so
  // the text alone decides, at once. Shown visual, a text that needs raw
  // would be rewritten by the next key.
  it.each<[string, string, () => void, string, boolean]>([
    ["typed visual that needs raw", "text", () => act(() => void editor().commands.insertContentAt(5, "<div>")), "other", true],
    ["typed raw that needs no raw", "- [ ] item", () => typeRaw("- item"), "- [ ] other", false],
  ])("chooses by the text alone when a text %s comes back from elsewhere after another", async (_name, initial, enter, between, raw) => {
    mount(initial);
    enter();
    const own = onChange.mock.lastCall![0] as string;
    await wait(300);
    expect(textarea() !== null).toBe(raw);
    act(() => setValue(between));
    expect(textarea() !== null).toBe(!raw);
    act(() => setValue(own));
    expect(textarea() !== null).toBe(raw);
    if (raw) expect(textarea()!.value).toBe(own);
    await wait(300);
    expect(textarea() !== null).toBe(raw);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("replaces the visual content on an outside change without calling onChange", () => {
    mount("# One");
    act(() => setValue("# Two\n\nchanged on disk"));
    expect(editor().getHTML()).toBe("<h1>Two</h1><p>changed on disk</p>");
    expect(onChange).not.toHaveBeenCalled();
    act(() => void editor().commands.undo());
    expect(editor().getHTML()).toBe("<h1>Two</h1><p>changed on disk</p>");
  });

  it("turns raw when plain text with a comment is pasted, with the text at the caret", () => {
    mount("Hello world");
    act(() => void editor().commands.setTextSelection(7));
    act(() => void paste(editor(), { "text/plain": "<!-- c -->" }));
    expect(onChange).toHaveBeenLastCalledWith("Hello <!-- c -->world");
    expect(textarea()!.value).toBe("Hello <!-- c -->world");
  });
});

// The text area goes when the visual editor comes back; typing must go on in
// the visual editor, at the same place, instead of reaching no element at all.
describe("the keyboard as the visual editor comes back", () => {
  it.each([
    { where: "at the end", typed: "- item\n\nnext", caret: 12, before: "item\nnext" },
    { where: "inside a list item", typed: "- item\n\nnext", caret: 4, before: "it" },
    { where: "at the start", typed: "- item\n\nnext", caret: 0, before: "" },
    { where: "after marked-up text", typed: "**bold** text", caret: 11, before: "bold te" },
  ])("moves from the text area to the visual editor, caret $where", async ({ typed, caret, before }) => {
    mount("- [ ] item");
    textarea()!.focus();
    typeRaw(typed);
    textarea()!.setSelectionRange(caret, caret);
    await wait(300);
    expect(textarea()).toBeNull();
    expect(host.querySelector(".ProseMirror")!.contains(document.activeElement)).toBe(true);
    const { doc, selection } = editor().state;
    expect(doc.textBetween(0, selection.from, "\n")).toBe(before);
  });

  /** Types at the caret of whichever editor holds the keyboard. */
  function typeAtCaret(text: string) {
    const area = textarea();
    if (area && document.activeElement === area) {
      const { value, selectionStart: at } = area;
      typeRaw(value.slice(0, at) + text + value.slice(area.selectionEnd));
      area.setSelectionRange(at + text.length, at + text.length);
    } else {
      expect(host.querySelector(".ProseMirror")!.contains(document.activeElement)).toBe(true);
      act(() => type(editor(), text));
    }
  }

  // A paragraph keeps no whitespace at its end nor an empty last line: the
  // switch waits for a pause after something it keeps.
  it.each([
    { ending: "a space", typed: "plain " },
    { ending: "a tab", typed: "plain\t" },
    { ending: "a new line", typed: "plain\n" },
    { ending: "a blank line", typed: "plain\n\n" },
  ])("keeps the text typed across a pause after $ending", async ({ typed }) => {
    mount("- [ ] item");
    textarea()!.focus();
    typeRaw("");
    typeAtCaret(typed);
    await wait(300);
    typeAtCaret("words");
    expect(onChange).toHaveBeenLastCalledWith(`${typed}words`);
    await wait(300);
    expect(textarea()).toBeNull();
    typeAtCaret(" more");
    expect(onChange.mock.lastCall![0]).toMatch(/words more$/);
  });

  it("leaves the keyboard where it is when the text area did not hold it", async () => {
    mount("- [ ] item");
    typeRaw("- item");
    const elsewhere = host.appendChild(document.createElement("input"));
    elsewhere.focus();
    await wait(300);
    expect(textarea()).toBeNull();
    expect(document.activeElement).toBe(elsewhere);
  });
});

describe("the visual editor", () => {
  it("reports each change as Markdown, and undo and redo go through the editor history", () => {
    mount("start");
    act(() => void editor().commands.insertContentAt(6, " <strong>more</strong>"));
    expect(onChange).toHaveBeenLastCalledWith("start **more**");
    act(() => handle.current!.undo());
    expect(onChange).toHaveBeenLastCalledWith("start");
    act(() => handle.current!.redo());
    expect(onChange).toHaveBeenLastCalledWith("start **more**");
  });

  it("updates its view once per key: the host passing the text back re-renders it without another view update", () => {
    mount("start");
    act(() => void editor().commands.setTextSelection(6));
    const view = editor().view;
    const updates = vi.spyOn(view, "updateState");
    const props = vi.spyOn(view, "setProps");
    act(() => type(editor(), "!"));
    expect(onChange).toHaveBeenLastCalledWith("start!");
    // The key's own transaction is the one update; the render that follows adds none.
    expect([updates.mock.calls.length, props.mock.calls.length]).toEqual([1, 0]);
  });

  it.each([
    ["a key in the visual editor", "start", () => act(() => type(editor(), "!")), "visual"],
    ["typing in the raw text", "- [ ] item", () => typeRaw("- item"), "raw"],
  ])("says what made the change for %s", (_, initial, change, origin) => {
    mount(initial);
    change();
    expect(origins).toEqual([origin]);
  });

  it("keeps its own text while its host passes it back later, across renders with the text before", () => {
    let passBack: () => void = () => undefined;
    function LateHost({ placeholder }: { placeholder: string }) {
      const [value, set] = useState("start");
      const typed = useRef(value);
      passBack = () => act(() => set(typed.current));
      return (
        <MarkdownEditor
          value={value}
          placeholder={placeholder}
          onChange={(markdown) => {
            onChange(markdown);
            typed.current = markdown;
          }}
        />
      );
    }
    act(() => root.render(<LateHost placeholder="a" />));
    act(() => void editor().commands.setTextSelection(6));
    act(() => type(editor(), "!"));
    act(() => root.render(<LateHost placeholder="b" />));
    expect(editor().getText()).toBe("start!");
    passBack();
    expect(host.querySelector(".ProseMirror")!.textContent).toBe("start!");
    expect(editor().getText()).toBe("start!");
    expect(onChange.mock.calls).toEqual([["start!"]]);
  });

  it("reports the outline at once after loading and 120 ms after a change", async () => {
    const onHeadingsChange = vi.fn();
    const onTabMarkersChange = vi.fn();
    mount("intro\n\n<!-- @tab:a:Alpha -->\n\n# Head", { onHeadingsChange, onTabMarkersChange });
    expect(onHeadingsChange).toHaveBeenLastCalledWith([{ level: 1, text: "Head", pos: 8 }]);
    expect(onTabMarkersChange.mock.lastCall![0].map((marker: { id: string }) => marker.id)).toEqual(["__unpaged-prefix__", "a"]);
    act(() => void editor().commands.insertContentAt(1, "<h2>New</h2>"));
    await wait(119);
    expect(onHeadingsChange).toHaveBeenCalledTimes(1);
    await wait(1);
    expect(onHeadingsChange.mock.lastCall![0].map((heading: { text: string }) => heading.text)).toEqual(["New", "Head"]);
  });

  it("looks for no headings while the outline is hidden, still reports the pages, and reports the headings once it is shown", async () => {
    const onHeadingsChange = vi.fn();
    const onTabMarkersChange = vi.fn();
    const rerender = mount("intro\n\n<!-- @tab:a:Alpha -->\n\n# Head", { onHeadingsChange, onTabMarkersChange, outlineShown: false });
    act(() => void editor().commands.insertContentAt(1, "<h2>New</h2>"));
    await wait(120);
    expect(onHeadingsChange).not.toHaveBeenCalled();
    expect(onTabMarkersChange).toHaveBeenCalledTimes(2);
    rerender({ outlineShown: true });
    expect(onHeadingsChange.mock.lastCall![0].map((heading: { text: string }) => heading.text)).toEqual(["New", "Head"]);
  });

  it("inserts a page marker at the start of a document without pages", () => {
    mount("Body");
    act(() => handle.current!.insertTabMarker("p1", "First"));
    expect(onChange).toHaveBeenLastCalledWith("<!-- @section:p1:First -->\n\nBody");
  });

  it.each([
    ["an unknown page shows everything", "zz", 0],
    ["a known page hides the other page and every marker", "b", 3],
  ])("page filter: %s", (_name, id, hidden) => {
    mount("<!-- @tab:a:A -->\n\nfirst\n\n<!-- @tab:b:B -->\n\nsecond");
    act(() => handle.current!.setActiveTabFilter([id]));
    expect(host.querySelectorAll(".page-filter-hidden")).toHaveLength(hidden);
    act(() => handle.current!.setActiveTabFilter(null));
    expect(host.querySelectorAll(".page-filter-hidden")).toHaveLength(0);
  });

  it("inserts a link only with an allowed address", () => {
    mount("x");
    act(() => handle.current!.insertLink("site", "https://x.test"));
    act(() => handle.current!.insertLink("bad", "javascript:alert(1)"));
    expect(onChange).toHaveBeenLastCalledWith("[site](https://x.test) bad x");
  });

  it("honours readOnly without reporting a change", () => {
    const rerender = mount("text");
    rerender({ readOnly: true });
    expect(editor().isEditable).toBe(false);
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("a value given with its mark", () => {
  it.each<[string, ValueMark, string, string]>([
    ["the editor's own, whatever its text (the text is not compared)", { revision: 2, own: true }, "other", "start!"],
    ["from elsewhere, with another text", { revision: 2, own: false }, "other", "other"],
    ["from elsewhere, with the editor's own text", { revision: 2, own: false }, "start!", "start!"],
  ])("is taken by its mark when %s", (_name, mark, value, shown) => {
    const draw = (text: string, valueMark: ValueMark) => act(() => root.render(<MarkdownEditor value={text} valueMark={valueMark} onChange={onChange} />));
    draw("start", { revision: 1, own: false });
    act(() => void editor().commands.setTextSelection(6));
    act(() => type(editor(), "!"));
    draw(value, mark);
    expect(editor().getText()).toBe(shown);
    expect(onChange.mock.calls).toEqual([["start!", "visual"]]);
  });

  it("goes raw once typing pauses by its mark, with the text its own", async () => {
    const draw = (text: string, valueMark: ValueMark) => act(() => root.render(<MarkdownEditor value={text} valueMark={valueMark} onChange={onChange} />));
    draw("text", { revision: 1, own: false });
    act(() => void editor().commands.insertContentAt(5, "<div>"));
    draw("text<div>", { revision: 2, own: true });
    expect(textarea()).toBeNull();
    await wait(300);
    expect(textarea()!.value).toBe("text<div>");
  });

  // A host draws the same text again under a new mark when something else in
  // its state changes, a save's flag among them: the mode chosen after the
  // pause stands, else the editor flips back for a pause and takes the keyboard.
  it.each<[string, string, () => void, boolean]>([
    ["typed raw no longer needs the text area", "- [ ] item", () => typeRaw("- item"), false],
    [
      "typed visual needs the text area",
      "text",
      () =>
        act(() => {
          editor().commands.setTextSelection(5);
          type(editor(), " <span>");
        }),
      true,
    ],
  ])("keeps the mode once a text %s, when the same text is drawn again under a new mark", async (_name, initial, enter, raw) => {
    function Host({ own }: { own: boolean }) {
      const [drawn, set] = useState({ value: initial, mark: { revision: 1, own: false } });
      redraw = () => set(({ value, mark }) => ({ value, mark: { revision: mark.revision + 1, own } }));
      return <MarkdownEditor value={drawn.value} valueMark={drawn.mark} onChange={(markdown) => set(({ mark }) => ({ value: markdown, mark: { revision: mark.revision + 1, own } }))} />;
    }
    let redraw = () => {};
    for (const own of [false, true]) {
      act(() => root.render(<Host key={String(own)} own={own} />));
      enter();
      await wait(300);
      expect(textarea() !== null).toBe(raw);
      act(() => redraw());
      expect(textarea() !== null, `marked ${own ? "own" : "from elsewhere"}`).toBe(raw);
      await wait(300);
      expect(textarea() !== null).toBe(raw);
    }
  });

  // A host that marks each text the editor reports as its own, the raw text
  // area's too: the hidden visual document does not hold that text.
  it.each<[string, string, Partial<MarkdownEditorProps>, (rerender: (next: Partial<MarkdownEditorProps>) => void) => Promise<void> | void]>([
    ["raw editing is lifted", "# Plain", { rawMode: true }, (rerender) => rerender({ rawMode: false })],
    ["a text that needed the text area no longer does", "- [ ] item", {}, () => wait(300)],
  ])("shows the text typed raw once %s, with each report marked own", async (_name, initial, props, leaveRaw) => {
    function Host(extra: Partial<MarkdownEditorProps>) {
      const [drawn, set] = useState({ value: initial, mark: { revision: 1, own: false } });
      return (
        <MarkdownEditor
          value={drawn.value}
          valueMark={drawn.mark}
          onChange={(markdown) => {
            onChange(markdown);
            set(({ mark }) => ({ value: markdown, mark: { revision: mark.revision + 1, own: true } }));
          }}
          {...extra}
        />
      );
    }
    const rerender = (next: Partial<MarkdownEditorProps>) => act(() => root.render(<Host {...props} {...next} />));
    rerender({});
    typeRaw("# Plain text");
    await leaveRaw(rerender);
    expect(textarea()).toBeNull();
    expect(editor().getHTML()).toContain("<h1>Plain text</h1>");
    expect(onChange.mock.calls).toEqual([["# Plain text"]]);
  });
});

describe("raw text", () => {
  it("inserts an escaped link, undoes and redoes it, and leaves later typing to the text area", () => {
    mount("<br>\n");
    const area = textarea()!;
    area.setSelectionRange(5, 5);
    act(() => handle.current!.insertLink("a[b]", "https://x.test/a b"));
    expect(area.value).toBe("<br>\n[a\\[b\\]](<https://x.test/a b>) ");
    expect(area.selectionStart).toBe(area.value.length);
    act(() => handle.current!.undo());
    expect(area.value).toBe("<br>\n");
    act(() => handle.current!.redo());
    expect(area.value).toBe("<br>\n[a\\[b\\]](<https://x.test/a b>) ");
    typeRaw(`${area.value}more`);
    act(() => handle.current!.undo());
    expect(textarea()!.value).toBe("<br>\n[a\\[b\\]](<https://x.test/a b>) more");
  });

  it.each([
    ["Ctrl+Z undoes a recorded edit", { key: "z", ctrlKey: true }, "<br>"],
    ["Ctrl+Shift+Z without a redo does nothing", { key: "Z", ctrlKey: true, shiftKey: true }, "<br>\n\nend"],
  ])("%s", (_name, key, expected) => {
    mount("<br>");
    act(() => handle.current!.insertContentAtEnd("end"));
    act(() => void textarea()!.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...key })));
    expect(textarea()!.value).toBe(expected);
  });

  it("undoes nothing by keys while read-only", () => {
    const rerender = mount("<br>");
    act(() => handle.current!.insertContentAtEnd("end"));
    rerender({ readOnly: true });
    onChange.mockClear();
    const undo = new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => void textarea()!.dispatchEvent(undo));
    expect(textarea()!.value).toBe("<br>\n\nend");
    expect(onChange).not.toHaveBeenCalled();
    expect(undo.defaultPrevented).toBe(true);
  });

  it("keeps the raw history to its limit", () => {
    mount("<br>");
    for (let i = 0; i < 55; i++) act(() => handle.current!.insertContentAtEnd(`${i}`));
    for (let i = 0; i < 60; i++) act(() => handle.current!.undo());
    expect(textarea()!.value.split("\n\n")).toHaveLength(6);
  });

  it("reports the outline 120 ms after the value changes", async () => {
    const onHeadingsChange = vi.fn();
    mount("<br>\n# A", { onHeadingsChange });
    await wait(120);
    expect(onHeadingsChange).toHaveBeenLastCalledWith([{ level: 1, text: "A", pos: 5 }]);
  });

  it("asks the host at the first and last line", () => {
    const onArrowEdge = vi.fn(() => true);
    mount("<br>\nsecond", { onArrowEdge });
    const area = textarea()!;
    area.setSelectionRange(2, 2);
    const up = new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true, cancelable: true });
    act(() => void area.dispatchEvent(up));
    expect(onArrowEdge).toHaveBeenCalledWith("up");
    expect(up.defaultPrevented).toBe(true);
    const down = new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true });
    act(() => void area.dispatchEvent(down));
    expect(onArrowEdge).toHaveBeenCalledTimes(1);
  });
});

describe("hostile content", () => {
  it("never puts a document's HTML into the live page", () => {
    mount('<img src="x" onerror="globalThis.hostileRan = true">\n\n<script>globalThis.hostileRan = true</script>');
    expect(host.querySelector("img, script")).toBeNull();
    act(() => setValue('text <!-- @tab:a:"><img src=x onerror=alert(1)> -->'));
    expect(document.querySelector("img, script")).toBeNull();
  });

  it("shows a pasted hostile HTML fragment only as inert document content", () => {
    mount("text");
    act(() => void paste(editor(), { "text/plain": "**bold** <img src=x onerror=alert(1)>" }));
    expect(document.querySelector("img")).toBeNull();
  });
});

describe("a long document", () => {
  const long = Array.from({ length: 1200 }, (_, index) => (index % 100 === 0 ? `# Section ${index}` : `Line ${index}`)).join("\n\n");

  it("reports its outline once the page is idle, and an edit made sooner writes the whole text", async () => {
    const onHeadingsChange = vi.fn();
    mount(long, { onHeadingsChange });
    expect(onHeadingsChange).not.toHaveBeenCalled();
    act(() => void editor().commands.insertContentAt(1, "x"));
    expect(onChange).toHaveBeenLastCalledWith(long.replace("# Section 0", "# xSection 0"));
    await wait(0);
    expect(onHeadingsChange.mock.lastCall![0]).toHaveLength(12);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("writes its Markdown in idle time, so that the first edit writes again only the block it changed and its neighbours", async () => {
    mount(long);
    await wait(100);
    const blocks = editor().state.doc.content.content;
    const written = new Set<number>();
    for (const name of Object.keys(markdownSerializer.nodes)) {
      const writeNode = markdownSerializer.nodes[name];
      vi.spyOn(markdownSerializer.nodes, name).mockImplementation((state, node, parent, index) => {
        if (blocks.includes(node)) written.add(blocks.indexOf(node));
        writeNode(state, node, parent, index);
      });
    }
    act(() => void editor().commands.insertContentAt(editor().state.doc.resolve(0).posAtIndex(601) + 1, "x"));
    vi.restoreAllMocks();
    expect(onChange).toHaveBeenLastCalledWith(long.replace("Line 601", "xLine 601"));
    expect([...written].sort((a, b) => a - b)).toEqual([600, 602]);
  });

  it("shows its first blocks first and the rest in idle time, reporting no change", async () => {
    const onHeadingsChange = vi.fn();
    mount(long, { onHeadingsChange });
    expect(editor().state.doc.childCount).toBeLessThan(1200);
    await wait(100);
    expect(editor().state.doc.childCount).toBe(1200);
    expect(onHeadingsChange.mock.lastCall![0]).toHaveLength(12);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("lets its blocks go without drawing them again when the editor goes", async () => {
    mount(long);
    await wait(100);
    expect(host.querySelectorAll(".ProseMirror p")).toHaveLength(1188);
    const made = vi.spyOn(document, "createElement");
    act(() => root.unmount());
    // Only the empty document left in its place, drawn by the swap and by the editor's own teardown.
    expect(made.mock.calls.filter(([tag]) => tag === "p").length).toBeLessThanOrEqual(2);
    expect(onChange).not.toHaveBeenCalled();
    root = createRoot(host);
  });

  it("completes the document before a host's call acts on it", () => {
    mount(long);
    expect(handle.current!.getHeadings()).toHaveLength(12);
    act(() => handle.current!.insertContentAtEnd("End"));
    expect(onChange).toHaveBeenLastCalledWith(`${long}\n\nEnd`);
  });
});
