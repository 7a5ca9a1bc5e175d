import { Editor } from "@tiptap/core";
import { undoDepth } from "@tiptap/pm/history";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { AllSelection, TextSelection, type Transaction } from "@tiptap/pm/state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isBlockGroup, parseMarkdown, writeMarkdown } from "../../../src/model/markdown";
import { BlockGroups } from "../../../src/views/editor/blockGroups";
import { documentExtensions } from "../../../src/views/editor/documentExtensions";
import { drawInIdle, GroupDrawing, SCROLL_AREA } from "../../../src/views/editor/groupDrawing";
import type { IdleDeadline, IdleSlices } from "../../../src/views/editor/idleSlices";
import { finishBeforeCommands, openDocument, TailLoader, TailLoading } from "../../../src/views/editor/tailLoading";
import { NearnessObserver } from "../fakeObservers";
import { copy, press, type, withoutScrollAnchoring } from "./harness";

// Long enough to read piece by piece, and to load into many small groups.
const TEXT = Array.from({ length: 1200 }, (_, index) => (index % 40 === 0 ? `## Part ${index}` : `Line ${index} with *em* and a [link](https://x.test/${index}) in it`)).join("\n\n");
const OPTIONS = { groupFrom: 64, ungroupBelow: 32, size: 16 };

const editors: Editor[] = [];
beforeEach(() => vi.stubGlobal("IntersectionObserver", NearnessObserver));
afterEach(() => {
  editors.splice(0).forEach((editor) => editor.destroy());
  vi.unstubAllGlobals();
  NearnessObserver.current = null;
});

/** The editor as a document view makes it for `text`, in its scrolling area, with its loader. */
function opening(text = TEXT) {
  const area = document.body.appendChild(document.createElement("div"));
  area.className = SCROLL_AREA.slice(1);
  const loader = new TailLoader(() => {}, 16);
  const editor = new Editor({
    element: area.appendChild(document.createElement("div")),
    extensions: [TailLoading.configure({ loader }), ...documentExtensions(), BlockGroups.configure(OPTIONS), GroupDrawing],
    onBeforeCreate: ({ editor: created }) => {
      finishBeforeCommands(created, loader);
      const { shown, whole, rest } = openDocument(text, created.schema);
      loader.hold(whole, rest);
      created.options.content = shown.toJSON();
    },
  });
  editors.push(editor);
  // The groups the blocks shown first go into, at most.
  const firstGroups = Math.ceil(editor.state.doc.childCount / OPTIONS.size) + 1;
  return { editor, loader, area, firstGroups };
}

function loaded(text = TEXT) {
  const opened = opening(text);
  while (opened.loader.pending) opened.loader.step();
  return opened;
}

/** Each top-level child: its position, its node and its element. */
function children(editor: Editor): { pos: number; node: ProseMirrorNode; dom: HTMLElement }[] {
  const found: { pos: number; node: ProseMirrorNode; dom: HTMLElement }[] = [];
  editor.state.doc.forEach((node, pos) => found.push({ pos, node, dom: editor.view.nodeDOM(pos) as HTMLElement }));
  return found;
}

/**
 * The editor's scrolling area as the page lays it out, 800 pixels high over
 * a document whose end stands `layout.end` pixels from its top (the caret is
 * measured there), with frames that pass when the test says.
 */
function scrolled(editor: Editor, area: HTMLElement) {
  const layout = { end: 20000, top: 0, frames: new Map<number, FrameRequestCallback>() };
  let handles = 0;
  vi.stubGlobal("requestAnimationFrame", (work: FrameRequestCallback) => (layout.frames.set(++handles, work), handles));
  vi.stubGlobal("cancelAnimationFrame", (handle: number) => layout.frames.delete(handle));
  const limit = () => layout.end + 100 - 800;
  Object.defineProperties(area, {
    scrollTop: { get: () => layout.top, set: (value: number) => void (layout.top = Math.max(0, Math.min(value, limit()))) },
    scrollHeight: { get: () => layout.end + 100 },
    clientHeight: { get: () => 800 },
  });
  editor.view.coordsAtPos = () => ({ left: 0, right: 0, top: layout.end - layout.top, bottom: layout.end + 20 - layout.top });
  const frame = () => {
    const due = [...layout.frames.values()];
    layout.frames.clear();
    for (const work of due) work(0);
  };
  return { frame, layout };
}

/** The groups drawn but those shown first. */
const drawnLater = (drawn: boolean[], firstGroups: number) => drawn.flatMap((shown, index) => (shown && index >= firstGroups ? [index] : []));

/** Whether each group shows its blocks: every one of them with its text, or none. */
function drawnGroups(editor: Editor): boolean[] {
  return children(editor)
    .filter(({ node }) => isBlockGroup(node))
    .map(({ node, dom }) => {
      const drawn = dom.childElementCount > 0;
      expect(drawn ? dom.textContent : "").toBe(drawn ? node.textContent : "");
      if (!drawn) expect(parseFloat(dom.style.height)).toBeGreaterThan(0);
      return drawn;
    });
}

const reference = () => parseMarkdown(TEXT, editors[0]!.schema);
const insideGroup = (editor: Editor, index: number) => children(editor).filter(({ node }) => isBlockGroup(node))[index]!.pos + 3;

describe("drawing a long document's groups as they near the screen", () => {
  it("loads whole with only the groups shown first drawn, measured against the editor's scrolling area, nothing to undo", () => {
    const { editor, area, firstGroups } = loaded();
    const drawn = drawnGroups(editor);
    expect(drawn.length).toBeGreaterThan(4 * firstGroups);
    expect(drawnLater(drawn, firstGroups)).toEqual([]);
    expect(drawn[0]).toBe(true);
    expect(NearnessObserver.current!.options).toMatchObject({ root: area });
    expect(NearnessObserver.current!.observed.size).toBe(drawn.filter((shown) => !shown).length);
    expect(editor.state.doc.eq(reference())).toBe(false);
    expect(writeMarkdown(editor.state.doc)).toBe(writeMarkdown(reference()));
    expect(undoDepth(editor.state)).toBe(0);
    // The last block stays loose and drawn.
    expect(editor.view.dom.lastElementChild!.textContent).toBe(reference().lastChild!.textContent);
  });

  it("draws the groups reported near the screen, and keeps them drawn once they leave it", () => {
    const { editor, firstGroups } = loaded();
    const far = children(editor).filter(({ node }) => isBlockGroup(node)).slice(30, 32);
    NearnessObserver.current!.report((target) => far.some(({ dom }) => dom === target));
    const drawn = drawnGroups(editor);
    expect(drawnLater(drawn, firstGroups)).toEqual([30, 31]);
    expect(NearnessObserver.current!.observed.has(far[0]!.dom)).toBe(false);
    NearnessObserver.current!.report(() => false);
    expect(drawnLater(drawnGroups(editor), firstGroups)).toEqual([30, 31]);
    expect(undoDepth(editor.state)).toBe(0);
  });

  // Each case: a selection made from the loaded editor, and the groups (by index) it must have drawn.
  it.each<[string, (editor: Editor) => Transaction, number[]]>([
    ["a caret", (editor) => editor.state.tr.setSelection(TextSelection.create(editor.state.doc, insideGroup(editor, 40))), [40]],
    ["a range from one group to another", (editor) => editor.state.tr.setSelection(TextSelection.create(editor.state.doc, insideGroup(editor, 32), insideGroup(editor, 50))), [32, 50]],
    ["everything", (editor) => editor.state.tr.setSelection(new AllSelection(editor.state.doc)), []],
  ])("draws the groups that hold an end of %s, the DOM selection inside them", (_name, select, expected) => {
    const { editor, firstGroups } = loaded();
    editor.view.dispatch(select(editor));
    expect(drawnLater(drawnGroups(editor), firstGroups)).toEqual(expected);
    const { anchor, head } = editor.state.selection;
    for (const pos of [anchor, head]) {
      const { node } = editor.view.domAtPos(pos);
      expect(editor.view.dom.contains(node)).toBe(true);
      if (pos > 0 && pos < editor.state.doc.content.size) expect(node.nodeType === Node.TEXT_NODE || (node as Element).closest(".block-group")!.childElementCount).toBeTruthy();
    }
  });

  it("copies and deletes everything selected, undrawn groups too, as when all is drawn", () => {
    const copied = (editor: Editor) => {
      editor.view.dispatch(editor.state.tr.setSelection(new AllSelection(editor.state.doc)));
      return copy(editor);
    };
    const { editor } = loaded();
    const held = copied(editor);
    expect(held["text/plain"]).toContain("Line 700 with em and a link in it");
    expect(held["text/html"]).toContain("https://x.test/700");
    vi.unstubAllGlobals();
    expect(held).toEqual(copied(loaded().editor));
    editor.commands.deleteSelection();
    expect(writeMarkdown(editor.state.doc)).toBe("");
    editor.commands.undo();
    expect(writeMarkdown(editor.state.doc)).toBe(writeMarkdown(reference()));
  });

  it("keeps a group undrawn through an edit beside the selection, and shows the edit once drawn", () => {
    const { editor } = loaded();
    const at = insideGroup(editor, 35);
    editor.view.dispatch(editor.state.tr.insertText("EDIT ", at));
    const group = children(editor).filter(({ node }) => isBlockGroup(node))[35]!;
    expect(drawnGroups(editor)[35]).toBe(false);
    expect(writeMarkdown(editor.state.doc)).toContain("EDIT ");
    NearnessObserver.current!.report((target) => target === group.dom);
    expect(drawnGroups(editor)[35]).toBe(true);
    expect(group.node.textContent).toContain("EDIT ");
  });

  // A group whose mark no longer stands on it alone is drawn.
  it.each<[string, (editor: Editor, pos: number, group: ProseMirrorNode) => Transaction]>([
    ["joined with the next", (editor, pos, group) => editor.state.tr.join(pos + group.nodeSize)],
    ["split", (editor, pos, group) => editor.state.tr.split(pos + 1 + group.child(0).nodeSize, 1)],
    ["replaced", (editor, pos, group) => editor.state.tr.replaceWith(pos, pos + group.nodeSize, group.type.create(null, group.content))],
  ])("draws a group %s", (_name, change) => {
    const { editor } = loaded();
    const { pos, node } = children(editor).filter(({ node: child }) => isBlockGroup(child))[38]!;
    editor.view.dispatch(change(editor, pos, node));
    expect(drawnGroups(editor)[38]).toBe(true);
    expect(writeMarkdown(editor.state.doc).replace(/\s+/g, "")).toBe(writeMarkdown(reference()).replace(/\s+/g, ""));
  });

  it("completes the document undrawn at a key press mid-load, the typing at the caret", () => {
    const { editor, loader, firstGroups } = opening();
    loader.step();
    expect(loader.pending).toBe(true);
    editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true }));
    expect(loader.pending).toBe(false);
    expect(drawnLater(drawnGroups(editor), firstGroups)).toEqual([]);
    editor.commands.setTextSelection(insideGroup(editor, 45));
    type(editor, "Q");
    expect(drawnLater(drawnGroups(editor), firstGroups)).toEqual([45]);
    const text = writeMarkdown(editor.state.doc);
    expect(text.replace("Q", "")).toBe(writeMarkdown(reference()));
    expect(editor.view.nodeDOM(children(editor).filter(({ node }) => isBlockGroup(node))[45]!.pos)!.textContent).toContain("Q");
  });

  it("reads a caret the engine moved before drawing a group near the screen, instead of putting it back", () => {
    const { editor } = loaded();
    editor.view.focus();
    const line = children(editor)[0]!.dom.querySelectorAll("p")[5]!;
    document.getSelection()!.collapse(line.firstChild!, 3);
    const far = children(editor).filter(({ node }) => isBlockGroup(node))[30]!;
    NearnessObserver.current!.report((target) => target === far.dom);
    expect(editor.state.selection.head).toBe(editor.view.posAtDOM(line.firstChild!, 3));
    expect(document.getSelection()!.anchorNode).toBe(line.firstChild);
  });

  it("draws a group that came near after reading the engine's typing before it, which moves the group", () => {
    const { editor } = loaded();
    const text = children(editor)[0]!.dom.querySelector("p")!.firstChild as Text;
    const far = () => children(editor).filter(({ node }) => isBlockGroup(node))[30]!;
    const coming = far().dom;
    // Typed by the engine at the document's start, not yet read by the editor.
    text.data = `typed ${text.data}`;
    NearnessObserver.current!.report((target) => target === coming);
    expect(editor.state.doc.textBetween(0, 40)).toContain("typed Line 1 ");
    expect(far().dom.textContent).toBe(far().node.textContent);
  });

  // Each case: the key, and where the selection's anchor and head then stand, from a caret in the middle.
  it.each<[string, KeyboardEventInit, (size: number, caret: number) => [number, number]]>([
    ["End", { ctrlKey: true }, (size) => [size - 1, size - 1]],
    ["Home", { ctrlKey: true }, () => [2, 2]],
    ["End", { ctrlKey: true, shiftKey: true }, (size, caret) => [caret, size - 1]],
    ["Home", { ctrlKey: true, shiftKey: true }, (_size, caret) => [caret, 2]],
  ])("moves to the document's edge at %s %o, past undrawn groups", (key, init, expected) => {
    const { editor, area, firstGroups } = loaded();
    scrolled(editor, area);
    const caret = insideGroup(editor, 40);
    editor.commands.setTextSelection(caret);
    expect(press(editor, key, init)).toBe(true);
    const { anchor, head } = editor.state.selection;
    expect([anchor, head]).toEqual(expected(editor.state.doc.content.size, caret));
    // The caret's group stays drawn once the caret leaves it.
    expect(drawnLater(drawnGroups(editor), firstGroups)).toEqual([40]);
  });

  // Each case: whether every group is drawn before the key. A drawn group off screen keeps its estimate until it is
  // laid out, so the end moves after the key either way.
  it.each([
    ["some groups undrawn", false],
    ["every group drawn", true],
  ])("keeps the document's end in view after Ctrl+End while the groups before it take their heights, %s", (_name, allDrawn) => {
    if (allDrawn) vi.unstubAllGlobals();
    const { editor, area } = loaded();
    expect(drawnGroups(editor).every(Boolean)).toBe(allDrawn);
    const { frame, layout } = scrolled(editor, area);
    expect(press(editor, "End", { ctrlKey: true })).toBe(true);
    for (let n = 0; n < 3; n++) frame();
    // The groups near the end turned out taller than guessed.
    layout.end += 1800;
    for (let n = 0; n < 20; n++) frame();
    expect(area.scrollTop).toBe(area.scrollHeight - area.clientHeight);
    expect(layout.frames.size).toBe(0);
  });

  // Each case: the key, and the document around a rule at the edge it moves to. A rule selected whole at the edge
  // would be replaced by the next key typed.
  it.each([
    ["End", `${TEXT}\n\n---`],
    ["Home", `---\n\n${TEXT}`],
  ])("puts a caret, not a selected rule, at the document's edge at Ctrl+%s, so typing keeps the rule", (key, text) => {
    const { editor, area } = loaded(text);
    scrolled(editor, area);
    expect(press(editor, key, { ctrlKey: true })).toBe(true);
    expect(editor.state.selection).toBeInstanceOf(TextSelection);
    type(editor, "x");
    expect(writeMarkdown(editor.state.doc).split("\n")).toContain("---");
  });

  it("leaves Ctrl+Home to the engine once every group is drawn, and Ctrl+End in a document without groups", () => {
    vi.unstubAllGlobals();
    const { editor } = loaded();
    expect(press(editor, "Home", { ctrlKey: true })).toBe(false);
    editor.commands.setContent("<p>short</p><p>note</p>");
    expect(press(editor, "End", { ctrlKey: true })).toBe(false);
  });

  it("draws everything where nothing tells it what nears the screen", () => {
    vi.unstubAllGlobals();
    const { editor } = loaded();
    expect(drawnGroups(editor).every(Boolean)).toBe(true);
  });
});

/** Idle time handed out by the test, a slice at a time, each with `ms` left in it. */
function idleTime() {
  const asked: ((deadline: IdleDeadline) => void)[] = [];
  const idle: IdleSlices = (work) => void asked.push(work);
  const slice = (ms = 50) => asked.shift()!({ timeRemaining: () => ms });
  /** Slices until none is asked for, at most `bound` of them; how many it took. */
  const all = (bound: number) => {
    let slices = 0;
    for (; asked.length > 0 && slices < bound; slices++) slice();
    expect(asked).toEqual([]);
    return slices;
  };
  return { idle, slice, all, asked };
}

/**
 * The page laid out around group `at`, which stands in the visible 800
 * pixels: each group 2000 pixels below the one before, an undrawn one as high
 * as its box, a drawn one `taller` than that estimate.
 */
function laidOut(editor: Editor, area: HTMLElement, at: number, taller = 300) {
  let top = 5000;
  Object.defineProperty(area, "scrollTop", { get: () => top, set: (value: number) => void (top = value), configurable: true });
  const groups = () => children(editor).filter(({ node }) => isBlockGroup(node));
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this === area) return DOMRect.fromRect({ y: 0, height: 800 });
    const index = groups().findIndex(({ dom }) => dom === this);
    const { node } = groups()[Math.max(0, index)]!;
    const boxed = (this as HTMLElement).style.height;
    const height = boxed ? parseFloat(boxed) : parseFloat((this as HTMLElement).style.containIntrinsicSize.replace("auto ", "")) + taller;
    return DOMRect.fromRect({ y: index < 0 ? 0 : (index - at) * 2000, height: node ? height : 0 });
  });
  return { scrollTop: () => top };
}

describe("drawing a loaded long document's groups in idle time", () => {
  // The clock that tells how long the user has paused.
  beforeEach(() => vi.useFakeTimers({ toFake: ["performance"] }));
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it("draws every group after enough slices, the document, selection and history untouched", () => {
    const { editor } = loaded();
    const time = idleTime();
    editor.commands.setTextSelection(5);
    const groups = drawnGroups(editor).length;
    drawInIdle(editor.view, time.idle, () => true);
    expect(time.all(groups + 2)).toBeLessThanOrEqual(Math.ceil(groups / 2) + 1);
    expect(drawnGroups(editor).every(Boolean)).toBe(true);
    expect(NearnessObserver.current!.observed.size).toBe(0);
    expect(writeMarkdown(editor.state.doc)).toBe(writeMarkdown(reference()));
    expect(editor.state.selection.head).toBe(5);
    expect(undoDepth(editor.state)).toBe(0);
  });

  // Each case: the time a slice has left, and the groups it draws (at least one, so the drawing ends on a busy page).
  it.each([
    [50, 2],
    [1, 1],
    [0, 1],
  ])("draws at most its share of groups in a slice with %i ms left: %i", (ms, expected) => {
    const { editor } = loaded();
    const time = idleTime();
    const undrawn = () => drawnGroups(editor).filter((shown) => !shown).length;
    const before = undrawn();
    drawInIdle(editor.view, time.idle, () => true);
    time.slice(ms);
    expect(before - undrawn()).toBe(expected);
    expect(time.asked.length).toBe(1);
  });

  it("takes a key pressed between slices at its caret, draws nothing more until the typing pauses, and undoes only that key", () => {
    const { editor } = loaded();
    const time = idleTime();
    const undrawn = () => drawnGroups(editor).filter((shown) => !shown).length;
    drawInIdle(editor.view, time.idle, () => true);
    time.slice();
    const at = insideGroup(editor, 45);
    editor.commands.setTextSelection(at);
    editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "Q", bubbles: true }));
    type(editor, "Q");
    expect(editor.state.doc.textBetween(at - 1, at + 2)).toContain("Q");
    const typedAt = undrawn();
    for (const ms of [0, 500, 499]) {
      vi.advanceTimersByTime(ms);
      time.slice();
      expect(undrawn()).toBe(typedAt);
    }
    vi.advanceTimersByTime(1);
    time.all(100);
    expect(drawnGroups(editor).every(Boolean)).toBe(true);
    expect(writeMarkdown(editor.state.doc).replace("Q", "")).toBe(writeMarkdown(reference()));
    expect(editor.state.selection.head).toBe(at + 1);
    editor.commands.undo();
    expect(writeMarkdown(editor.state.doc)).toBe(writeMarkdown(reference()));
  });

  // Each case: input elsewhere in the window, on an element outside the editor.
  it.each<[string, (outside: HTMLElement) => void]>([
    ["a new file's name typed", (field) => field.dispatchEvent(new KeyboardEvent("keydown", { key: "D", bubbles: true }))],
    ["a key its own handler stops", (field) => {
      field.addEventListener("keydown", (event) => event.stopPropagation());
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    }],
    ["a click in the side panel", (panel) => panel.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }))],
    ["a list scrolled", (list) => list.dispatchEvent(new WheelEvent("wheel", { bubbles: true }))],
  ])("does no work on the document after %s until the user pauses", (_name, input) => {
    const { editor } = loaded();
    const outside = document.body.appendChild(document.createElement("input"));
    const time = idleTime();
    const undrawn = () => drawnGroups(editor).filter((shown) => !shown).length;
    const dispatched = vi.spyOn(editor.view, "dispatch");
    drawInIdle(editor.view, time.idle, () => true);
    input(outside);
    const before = undrawn();
    for (const ms of [0, 500, 499]) {
      vi.advanceTimersByTime(ms);
      time.slice();
      expect(dispatched).not.toHaveBeenCalled();
    }
    expect(undrawn()).toBe(before);
    vi.advanceTimersByTime(1);
    time.slice();
    expect(undrawn()).toBe(before - 2);
    outside.remove();
  });

  it("draws a group without laying out the whole editor to keep its scroll place", () => {
    const { editor } = loaded();
    withoutScrollAnchoring(editor.view.dom);
    const time = idleTime();
    const undrawn = () => drawnGroups(editor).filter((shown) => !shown).length;
    const before = undrawn();
    const measured = vi.spyOn(editor.view.dom, "getBoundingClientRect");
    drawInIdle(editor.view, time.idle, () => true);
    time.slice();
    expect(undrawn()).toBe(before - 2);
    expect(measured).not.toHaveBeenCalled();
    expect("overflowAnchor" in editor.view.dom.style).toBe(false);
  });

  it("draws the groups nearest the visible area first, and keeps the view still as one above takes its height", () => {
    const { editor, area } = loaded();
    const layout = laidOut(editor, area, 40);
    const time = idleTime();
    const undrawn = () => drawnGroups(editor).flatMap((shown, index) => (shown ? [] : [index]));
    const order: number[] = [];
    const scrolls: number[] = [];
    drawInIdle(editor.view, time.idle, () => true);
    for (let n = 0; n < 3; n++) {
      const before = undrawn();
      time.slice(0);
      order.push(...before.filter((index) => !undrawn().includes(index)));
      scrolls.push(layout.scrollTop());
    }
    expect(order).toEqual([40, 41, 39]);
    // Only the group above the view moved what is shown, by what it grew.
    expect(scrolls).toEqual([5000, 5000, 5300]);
  });

  // Each case: what ends the drawing after its first slice.
  it.each<[string, (editor: Editor, live: { on: boolean }) => void]>([
    ["the editor let go", (_editor, live) => void (live.on = false)],
    ["the document replaced", (editor) => editor.commands.setContent("<p>Another note</p>")],
    ["the editor destroyed", (editor) => editor.destroy()],
  ])("draws nothing more and asks for no slice once %s", (_name, end) => {
    const { editor } = loaded();
    const time = idleTime();
    const live = { on: true };
    drawInIdle(editor.view, time.idle, () => live.on);
    time.slice();
    const drawn = editor.isDestroyed ? [] : drawnGroups(editor);
    end(editor, live);
    time.all(1);
    expect(time.asked).toEqual([]);
    if (!live.on) expect(drawnGroups(editor)).toEqual(drawn);
  });
});
