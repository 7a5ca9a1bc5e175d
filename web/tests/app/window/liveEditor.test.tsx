// The document view's editor as the page hosts it: drawn through a live text
// that gives the visual editor its own text back only after the next frame.
import type { Editor } from "@tiptap/core";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { reportEdit } from "../../../src/app/EditorPane";
import { LiveText } from "../../../src/app/window";
import { createStateCell } from "../../../src/stores/activation";
import { MarkdownEditor, RAW_RECHECK_MS } from "../../../src/views/editor";
import { type } from "../../views/editor/harness";
import { mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

/**
 * The document's text as the document set holds it (`versioned`: in a state
 * that is new at every change, which marks the text drawn), and the editor
 * drawn from it.
 */
function hosted(initial: string, versioned = true) {
  const state = createStateCell({ content: initial, modified: false });
  const read = () => state.get().content;
  const source = versioned ? { read, subscribe: state.subscribe, version: state.get } : { read, subscribe: state.subscribe };
  const documents = { handleContentChange: (next: string) => state.update(() => ({ content: next, modified: true })) };
  const view = (rawMode: boolean) => (
    <LiveText source={source} drawnAtOnceBy={rawMode}>
      {(content, shownAlready, mark) => (
        <MarkdownEditor value={content} valueMark={mark} rawMode={rawMode} onChange={(next, origin) => reportEdit(documents, next, origin, shownAlready)} />
      )}
    </LiveText>
  );
  mounted = mount(view(false));
  const host = mounted.host;
  return {
    /** The host drawn again for a change of its own, here the raw-mode setting. */
    setRawMode: (on: boolean) => mounted!.render(view(on)),
    /** A change from elsewhere: another program, another view of the document. */
    fromElsewhere: (next: string) => act(() => state.update(() => ({ content: next, modified: false }))),
    /** The text written: only the document's flag changes. */
    saved: () => act(() => state.update((now) => ({ ...now, modified: false }))),
    text: read,
    editor: () => (host.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor,
    textarea: () => host.querySelector("textarea"),
  };
}

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
// The next frame and the task the live text draws in after it.
const frame = async () => {
  act(() => void vi.advanceTimersToNextFrame());
  await wait(1);
};

const SOURCES = [
  ["a text in a state with versions", true],
  ["a plain text", false],
] as const;

describe.each(SOURCES)("the document's editor drawn a frame late from %s", (_source, versioned) => {
  it("stays visual while a key's text waits for its frame, and goes raw with the newest text once typing pauses", async () => {
    const doc = hosted("text", versioned);
    const editor = doc.editor();
    // Text the visual editor wrote but cannot read back: raw once typing pauses.
    act(() => void editor.commands.insertContentAt(5, "<div>"));
    await frame();
    // A key just before the pause would be over: its text waits for the next frame.
    await wait(RAW_RECHECK_MS - 2);
    act(() => type(editor, "x"));
    expect(doc.text()).toBe("text<div>x");
    const shown = () => doc.textarea()?.value ?? "visual";
    const seen = [shown()];
    await wait(2);
    seen.push(shown());
    await frame();
    seen.push(shown());
    await wait(RAW_RECHECK_MS);
    seen.push(shown());
    expect(seen).toEqual(["visual", "visual", "visual", "text<div>x"]);
    expect(doc.text()).toBe("text<div>x");
  });

  it("shows the raw text with a key whose text still waits, when raw mode is turned on before the frame", () => {
    const doc = hosted("start", versioned);
    act(() => void doc.editor().commands.setTextSelection(6));
    act(() => type(doc.editor(), "!"));
    doc.setRawMode(true);
    expect(doc.textarea()!.value).toBe("start!");
    expect(doc.text()).toBe("start!");
  });

  // The save lands right after the pause brought the visual editor back:
  // typing goes on there, so the text area must not come back over it.
  it("stays visual once raw typing no longer needs the text area, when the text is then saved", async () => {
    const doc = hosted("- [ ] item", versioned);
    const area = doc.textarea()!;
    act(() => {
      area.focus();
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(area, "- item");
      area.setSelectionRange(0, 0);
      area.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await wait(RAW_RECHECK_MS);
    expect(doc.textarea()).toBeNull();
    act(() => void doc.editor().commands.focus());
    doc.saved();
    expect(doc.textarea()).toBeNull();
    await wait(RAW_RECHECK_MS);
    expect(doc.textarea()).toBeNull();
    expect(doc.editor().isFocused).toBe(true);
    expect(doc.editor().getText().trim()).toBe("item");
  });

  // Another program, or another view, brings back the text the visual editor
  // last wrote after a text of its own: the visual editor cannot keep that
  // text, and a key typed into it would write it without what it cannot show.
  it("shows raw at once the editor's last text that needs raw, when it comes back from elsewhere after another text", async () => {
    const doc = hosted("text", versioned);
    act(() => void doc.editor().commands.insertContentAt(5, "<div>"));
    await frame();
    await wait(RAW_RECHECK_MS);
    expect(doc.textarea()!.value).toBe("text<div>");
    // The user is in the other program.
    act(() => doc.textarea()!.blur());
    doc.fromElsewhere("text");
    expect(doc.textarea()).toBeNull();
    doc.fromElsewhere("text<div>");
    expect(doc.textarea()?.value).toBe("text<div>");
    await wait(RAW_RECHECK_MS);
    expect(doc.textarea()?.value).toBe("text<div>");
    expect(doc.text()).toBe("text<div>");
  });

  it("keeps the keys typed over many frames, and shows each change from elsewhere at once", async () => {
    const doc = hosted("start", versioned);
    act(() => void doc.editor().commands.setTextSelection(6));
    for (const key of "abc") {
      act(() => type(doc.editor(), key));
      await frame();
    }
    expect(doc.editor().getText()).toBe("startabc");
    doc.fromElsewhere("from disk");
    expect(doc.editor().getText()).toBe("from disk");
    act(() => type(doc.editor(), "!"));
    await frame();
    expect(doc.text()).toBe("from disk!");
    expect(doc.editor().getText()).toBe("from disk!");
  });
});

describe("the document's editor with a change from elsewhere while a key waits for its frame", () => {
  it.each([
    ["a new text", "from disk"],
    ["the text from before the key", "start"],
    ["the text with the key", "start!"],
  ])("shows %s at once and after the frame", async (_name, next) => {
    const doc = hosted("start");
    act(() => void doc.editor().commands.setTextSelection(6));
    act(() => type(doc.editor(), "!"));
    doc.fromElsewhere(next);
    expect(doc.editor().getText()).toBe(next);
    await frame();
    expect(doc.editor().getText()).toBe(next);
    expect(doc.text()).toBe(next);
  });
});

// A paragraph keeps no trailing space in Markdown: the editor's text after a
// space is the one before it, and anything drawn from that text must not take
// the space out of the editor.
describe("the document's editor with a space typed last", () => {
  const SHORT = "typed before";
  const LONG = `${Array.from({ length: 40 }, (_, index) => `paragraph ${index}`).join("\n\n")}\n\n${SHORT}`;
  const AFTER_SPACE = [
    ["drawn, then saved", async (doc: ReturnType<typeof hosted>) => (await frame(), doc.saved())],
    ["saved before it is drawn", async (doc: ReturnType<typeof hosted>) => (doc.saved(), await frame())],
    ["saved, typing going on", async (doc: ReturnType<typeof hosted>) => doc.saved()],
    ["the same text from elsewhere", async (doc: ReturnType<typeof hosted>) => doc.fromElsewhere(doc.text())],
  ] as const;
  it.each(
    [["a short document", SHORT], ["a long document", LONG]].flatMap(([size, initial]) => AFTER_SPACE.map(([step, run]) => [size, step, initial, run] as const)),
  )("keeps it in %s %s", async (_size, _step, initial, run) => {
    const doc = hosted(initial);
    act(() => void doc.editor().commands.setTextSelection(doc.editor().state.doc.content.size - 1));
    for (const key of " the") {
      act(() => type(doc.editor(), key));
      await frame();
    }
    act(() => type(doc.editor(), " "));
    await run(doc);
    for (const key of "export") act(() => type(doc.editor(), key));
    await frame();
    expect(doc.editor().getText().endsWith("typed before the export")).toBe(true);
    expect(doc.text()).toBe(`${initial} the export`);
  });
});
