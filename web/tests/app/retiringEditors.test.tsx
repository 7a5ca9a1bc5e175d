import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useRetiringEditors } from "../../src/app/retiringEditors";
import { MarkdownEditor } from "../../src/views/editor";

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

// Past the length whose editor a pane keeps while it is taken apart.
const LONG = Array.from({ length: 9000 }, (_, i) => `Paragraph ${i} of a long note.`).join("\n\n") + "\n";
const TEXTS: Record<string, string> = { long: LONG, longer: `${LONG}One more paragraph.\n`, short: "A short note\n", other: "Another note\n" };

/** A pane as the editor pane holds its editors: the shown one first, then those retiring. */
function Pane({ shown, kept = true, onChange }: { shown: string | null; kept?: boolean; onChange: (document: string, text: string) => void }) {
  const editors = useRetiringEditors(shown, kept && shown !== null);
  if (shown === null) return null;
  const props = { value: TEXTS[shown]!, onChange: (text: string) => onChange(shown, text) };
  editors.drawn(props);
  return (
    <div className="editor-document">
      {[
        <MarkdownEditor key={editors.key} {...props} />,
        ...editors.retiring.map(({ key, props: kept }) => <MarkdownEditor key={key} {...kept} retired onRetired={() => editors.retired(key)} />),
      ]}
    </div>
  );
}

const sheets = () => [...host.querySelectorAll(".markdown-editor")].map((sheet) => ({ retired: sheet.classList.contains("markdown-editor-retired"), text: sheet.querySelector(".ProseMirror")?.textContent?.slice(0, 20) ?? "" }));
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe("the editors a pane keeps while they retire", () => {
  it.each([
    { from: "long", kept: true, retires: true },
    { from: "short", kept: true, retires: false },
    // The pane shows something else (a stack, a locked document): nothing stays behind in it.
    { from: "long", kept: false, retires: false },
  ])("going from the $from document (kept: $kept)", async ({ from, kept, retires }) => {
    const onChange = vi.fn();
    act(() => root.render(<Pane shown={from} onChange={onChange} />));
    await wait(3000);
    const before = host.querySelector(".markdown-editor")!;
    act(() => root.render(<Pane shown="other" kept={kept} onChange={onChange} />));
    expect(sheets()[0]).toEqual({ retired: false, text: "Another note" });
    expect(sheets().length).toBe(retires ? 2 : 1);
    expect(before.isConnected).toBe(retires);
    if (retires) expect(sheets()[1]!.retired).toBe(true);
    await wait(60_000);
    expect(sheets().length).toBe(1);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("leaves each retiring editor where it stands when more long documents are let go", async () => {
    const onChange = vi.fn();
    act(() => root.render(<Pane shown="long" onChange={onChange} />));
    await wait(3000);
    act(() => root.render(<Pane shown="longer" onChange={onChange} />));
    // Moving a retiring editor takes its blocks out of the page and lays them out again, all at once.
    const moves = new MutationObserver(() => {});
    moves.observe(host.querySelector(".editor-document")!, { childList: true });
    const sheetsBefore = [...host.querySelectorAll(".markdown-editor")];
    act(() => root.render(<Pane shown="other" onChange={onChange} />));
    const removed = moves.takeRecords().flatMap((record) => [...record.removedNodes]);
    moves.disconnect();
    expect(sheets().map(({ retired }) => retired)).toEqual([false, true, true]);
    expect(removed.filter((node) => sheetsBefore.includes(node as Element))).toEqual([]);
    await wait(60_000);
    expect(sheets()).toEqual([{ retired: false, text: "Another note" }]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("gives a document shown again while its last editor retires an editor of its own", async () => {
    const onChange = vi.fn();
    act(() => root.render(<Pane shown="long" onChange={onChange} />));
    await wait(3000);
    act(() => root.render(<Pane shown="other" onChange={onChange} />));
    act(() => root.render(<Pane shown="long" onChange={onChange} />));
    // The short document between them goes at once.
    expect(sheets().map(({ retired }) => retired)).toEqual([false, true]);
    await wait(60_000);
    expect(sheets()).toEqual([{ retired: false, text: "Paragraph 0 of a lon" }]);
  });
});
