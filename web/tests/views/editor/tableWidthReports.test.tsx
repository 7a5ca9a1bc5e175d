import type { Editor } from "@tiptap/core";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MarkdownEditor, type MarkdownEditorProps } from "../../../src/views/editor";
import { setTableWidths, tableFingerprint } from "../../../src/views/editor/tables/tableWidths";
import { WIDTH_REPORT_DELAY_MS } from "../../../src/views/editor/tables/widthReports";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const TABLE = "| Name | Qty |\n| --- | --- |\n| apple | 3 |";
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

const render = (props: Partial<MarkdownEditorProps>) => act(() => root.render(<MarkdownEditor value={TABLE} onChange={() => {}} {...props} />));
const editor = () => (host.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const tablePos = () => {
  let at = -1;
  editor().state.doc.descendants((node, pos) => (node.type.name === "table" ? ((at = pos), false) : true));
  return at;
};
const resize = (widths: (number | null)[]) =>
  act(() => {
    const tr = editor().state.tr;
    setTableWidths(tr, tablePos(), widths);
    editor().view.dispatch(tr);
  });

const type = () => act(() => void editor().chain().setTextSelection(3).insertContent("x").run());
const pause = () => wait(WIDTH_REPORT_DELAY_MS);
const removeTable = () =>
  act(() => {
    const at = tablePos();
    editor().view.dispatch(editor().state.tr.delete(at, at + editor().state.doc.nodeAt(at)!.nodeSize));
  });

describe("reporting column widths", () => {
  it("reports a resize 120 ms after the last change, once", async () => {
    const onTableWidthsChange = vi.fn();
    render({ onTableWidthsChange });
    resize([200, null]);
    await wait(WIDTH_REPORT_DELAY_MS - 1);
    expect(onTableWidthsChange).not.toHaveBeenCalled();
    resize([210, null]);
    await wait(WIDTH_REPORT_DELAY_MS);
    const header = tableFingerprint(editor().state.doc.nodeAt(tablePos())!);
    expect(onTableWidthsChange.mock.calls).toEqual([[[{ index: 0, header, widths: [210, null] }]]]);
  });

  it("applies saved widths on load without reporting them or touching the text", async () => {
    const onTableWidthsChange = vi.fn();
    const onChange = vi.fn();
    render({ onTableWidthsChange, onChange, tableWidths: [{ index: 0, header: "?", widths: [300, 100] }] });
    await wait(500);
    const first = editor().state.doc.nodeAt(tablePos())!.firstChild!;
    expect([first.child(0).attrs.colwidth, first.child(1).attrs.colwidth]).toEqual([[300], [100]]);
    expect(onTableWidthsChange).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("does not report a list equal to the one given", async () => {
    const onTableWidthsChange = vi.fn();
    render({ onTableWidthsChange });
    resize([200, null]);
    await wait(WIDTH_REPORT_DELAY_MS);
    const reported = onTableWidthsChange.mock.calls[0]![0];
    render({ onTableWidthsChange, tableWidths: reported });
    resize([200, null]);
    await wait(WIDTH_REPORT_DELAY_MS);
    expect(onTableWidthsChange).toHaveBeenCalledTimes(1);
  });

  // Edits outside every table are not looked at again for widths; these show
  // that a table's own change, or one that removes it, is still reported.
  it.each([
    ["a resize after typing in a paragraph", [type, () => resize([200, null])], [[{ widths: [200, null] }]]],
    ["typing in a paragraph after a resize, before its report", [() => resize([200, null]), type], [[{ widths: [200, null] }]]],
    ["typing after a reported resize", [() => resize([200, null]), pause, type, pause], [[{ widths: [200, null] }]]],
    ["removing a resized table", [() => resize([200, null]), pause, type, removeTable], [[{ widths: [200, null] }], []]],
  ])("reports %s", async (_name, steps, expected) => {
    const onTableWidthsChange = vi.fn();
    render({ onTableWidthsChange, value: `Intro\n\n${TABLE}\n\nOutro` });
    for (const step of steps) await step();
    await wait(WIDTH_REPORT_DELAY_MS);
    expect(onTableWidthsChange.mock.calls.map(([widths]) => widths.map(({ widths: w }: { widths: unknown }) => ({ widths: w })))).toEqual(expected);
  });

  it("reports a pending change when the editor goes away", () => {
    const onTableWidthsChange = vi.fn();
    render({ onTableWidthsChange });
    resize([200, null]);
    act(() => root.render(<div />));
    expect(onTableWidthsChange).toHaveBeenCalledTimes(1);
  });
});
