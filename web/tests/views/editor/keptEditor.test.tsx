import type { Editor } from "@tiptap/core";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MarkdownEditor } from "../../../src/views/editor";
import { keptSpare } from "../../../src/views/editor/keptEditor";
import { NearnessObserver } from "../fakeObservers";
import { type } from "./harness";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  vi.useFakeTimers();
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

type Shown = { key: string; value: string; onChange: (markdown: string) => void; placeholder?: string; synonymsEnabled?: boolean; retired?: boolean; onRetired?: () => void };

/** The editors of the page, one for each document given, keyed by document as the panes do. */
function show(...documents: Shown[]) {
  act(() =>
    root.render(
      <>
        {documents.map(({ key, ...props }) => (
          <div key={key} data-document={key}>
            <MarkdownEditor {...props} />
          </div>
        ))}
      </>,
    ),
  );
}

const editorOf = (key: string) => (host.querySelector(`[data-document="${key}"] .ProseMirror`) as (HTMLElement & { editor: Editor }) | null)?.editor;
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const listeners = (editor: Editor) => Object.values((editor as unknown as { callbacks: Record<string, unknown[]> }).callbacks).reduce((sum, list) => sum + list.length, 0);

describe("the visual editor kept between documents", () => {
  it("is handed to the next document, which shows its own text and undoes nothing of the one before", async () => {
    const first = vi.fn();
    const second = vi.fn();
    show({ key: "a", value: "First note\n", onChange: first });
    const made = editorOf("a")!;
    act(() => {
      made.commands.setTextSelection(made.state.doc.content.size - 1);
      type(made, " edited");
    });
    expect(first).toHaveBeenLastCalledWith("First note edited", "visual");

    show({ key: "b", value: "Second note\n", onChange: second });
    const taken = editorOf("b")!;
    expect(taken).toBe(made);
    expect(taken.getText()).toBe("Second note");
    act(() => void taken.commands.undo());
    expect(taken.getText()).toBe("Second note");
    expect(second).not.toHaveBeenCalled();

    // Edits go to the document that holds the editor now, never to the one that let it go.
    first.mockClear();
    act(() => {
      taken.commands.setTextSelection(taken.state.doc.content.size - 1);
      type(taken, "!");
    });
    expect(second).toHaveBeenLastCalledWith("Second note!", "visual");
    expect(first).not.toHaveBeenCalled();
    await wait(1000);
    expect(first).not.toHaveBeenCalled();
  });

  it("keeps its listeners to those of the document shown, however many documents came and went", () => {
    const counts: number[] = [];
    for (let i = 0; i < 6; i++) {
      show({ key: `note ${i}`, value: `Note ${i}\n`, onChange: () => {}, synonymsEnabled: true });
      counts.push(listeners(editorOf(`note ${i}`)!));
    }
    expect(new Set(counts).size).toBe(1);
  });

  it("keeps one editor when several documents let theirs go, and builds another for a different placeholder", () => {
    show({ key: "a", value: "A\n", onChange: () => {} }, { key: "b", value: "B\n", onChange: () => {} });
    const [a, b] = [editorOf("a")!, editorOf("b")!];
    expect(a).not.toBe(b);
    show();
    expect([a, b].filter((editor) => !editor.isDestroyed)).toEqual([keptSpare()]);

    const kept = keptSpare()!;
    show({ key: "c", value: "C\n", onChange: () => {}, placeholder: "Write something" });
    expect(editorOf("c")).not.toBe(kept);
    expect(kept.isDestroyed).toBe(true);
  });
});

// Long enough that its blocks come in over several idle slices and go in several, and held in groups of blocks.
const LONG = Array.from({ length: 2400 }, (_, i) => `Paragraph ${i} of the long note.`).join("\n\n") + "\n";
const blocksIn = (key: string) => host.querySelectorAll(`[data-document="${key}"] .markdown-visual p`).length;

describe("the visual editor of a document let go where it stands", () => {
  it("stays in the page, answers nothing, and is taken apart in idle slices before it goes", async () => {
    const long = vi.fn();
    const retired = vi.fn();
    show({ key: "long", value: LONG, onChange: long });
    await wait(2000);
    const old = editorOf("long")!;
    const dom = old.view.dom;
    expect(blocksIn("long")).toBe(2400);

    show({ key: "long", value: LONG, onChange: long, retired: true, onRetired: retired }, { key: "next", value: "Next note\n", onChange: () => {} });
    // The switch took nothing of the long document out of the page.
    expect(dom.isConnected).toBe(true);
    expect(blocksIn("long")).toBe(2400);
    const next = editorOf("next")!;
    expect(next).not.toBe(old);
    expect(next.getText()).toBe("Next note");

    // Neither an edit nor a redraw reaches the document let go.
    act(() => {
      old.commands.setTextSelection(3);
      type(old, "typed late");
    });
    expect(long).not.toHaveBeenCalled();

    const counts: number[] = [];
    while (!retired.mock.calls.length && counts.length < 100) {
      await wait(1);
      counts.push(blocksIn("long"));
    }
    expect(retired).toHaveBeenCalledOnce();
    // Several slices, each taking some blocks out.
    expect(counts.filter((count) => count > 0 && count < 2400).length).toBeGreaterThan(2);
    expect(old.isDestroyed).toBe(true);
    expect(dom.isConnected).toBe(false);
    expect(dom.childElementCount).toBe(0);
    expect(long).not.toHaveBeenCalled();
    // Never handed to another document: the next one builds its own, with a history of its own.
    show({ key: "next", value: "Next note\n", onChange: () => {} });
    show({ key: "third", value: "Third\n", onChange: () => {} });
    expect(editorOf("third")).toBe(next);
    act(() => void next.commands.undo());
    expect(next.getText()).toBe("Third");
  });

  it("is out of reach of the keyboard and of assistive tools while it retires", async () => {
    show({ key: "long", value: LONG, onChange: () => {} });
    await wait(2000);
    const dom = editorOf("long")!.view.dom;
    act(() => dom.focus());
    show({ key: "long", value: LONG, onChange: () => {}, retired: true }, { key: "next", value: "Next note\n", onChange: () => {} });
    expect(dom.isConnected).toBe(true);
    // Tab passes it by, a screen reader reads none of it, and nothing can put the caret back in it.
    expect(dom.tabIndex).toBeLessThan(0);
    expect(dom.getAttribute("aria-hidden")).toBe("true");
    act(() => dom.focus());
    expect(dom.contains(document.activeElement)).toBe(false);
  });

  it("is destroyed at once when its host goes before it is taken apart", async () => {
    const retired = vi.fn();
    show({ key: "long", value: LONG, onChange: () => {} });
    await wait(2000);
    const old = editorOf("long")!;
    show({ key: "long", value: LONG, onChange: () => {}, retired: true, onRetired: retired });
    show();
    // Before its holder's own teardown could draw it again.
    expect(old.isDestroyed).toBe(true);
    await wait(1);
    expect(retired).toHaveBeenCalledOnce();
    expect(keptSpare()).not.toBe(old);
  });
});

describe("the groups of a long document left undrawn by its loading", () => {
  // Nothing nears the screen here: only the idle drawing draws the groups the loading left.
  beforeEach(() => vi.stubGlobal("IntersectionObserver", NearnessObserver));
  afterEach(() => vi.unstubAllGlobals());

  const groupsOf = (key: string) => [...host.querySelectorAll<HTMLElement>(`[data-document="${key}"] .markdown-visual > .block-group`)];
  /** Lets time pass a millisecond at a time until the whole document is in the editor, and gives the groups undrawn then. */
  async function loadedUndrawn(key: string) {
    for (let ms = 0; ms < 2000 && !editorOf(key)?.state.doc.textContent.includes("Paragraph 2399"); ms++) await wait(1);
    const undrawn = groupsOf(key).filter((group) => group.childElementCount === 0);
    expect(undrawn.length).toBeGreaterThan(2);
    return undrawn;
  }

  it("are drawn in idle time once it has loaded, its text and history as loaded", async () => {
    const changed = vi.fn();
    show({ key: "long", value: LONG, onChange: changed });
    await loadedUndrawn("long");
    await wait(2000);
    expect(groupsOf("long").every((group) => group.childElementCount > 0)).toBe(true);
    expect(blocksIn("long")).toBe(2400);
    expect(changed).not.toHaveBeenCalled();
    expect(editorOf("long")!.can().undo()).toBe(false);
  });

  it.each([
    ["retired", (keyed: Shown) => show({ ...keyed, retired: true }, { key: "next", value: "Next note\n", onChange: () => {} })],
    ["let go for another document", (_keyed: Shown) => show({ key: "next", value: "Next note\n", onChange: () => {} })],
  ])("are drawn no more once the editor is %s", async (_name, end) => {
    const keyed = { key: "long", value: LONG, onChange: () => {} };
    show(keyed);
    const undrawn = await loadedUndrawn("long");
    end(keyed);
    await wait(2000);
    expect(undrawn.filter((group) => group.childElementCount > 0)).toEqual([]);
  });
});
