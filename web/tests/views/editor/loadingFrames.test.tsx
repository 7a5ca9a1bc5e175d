import type { Editor } from "@tiptap/core";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, afterEach, beforeEach, expect, it, vi } from "vitest";
import { type } from "./harness";

// An engine that offers idle time, given here only when a test says so: there
// before the editor's module is read, as in the engine.
const idle = vi.hoisted(() => {
  const waiting: (() => void)[] = [];
  Object.assign(globalThis, { requestIdleCallback: (work: () => void) => waiting.push(work) });
  return waiting;
});
const { MarkdownEditor } = await import("../../../src/views/editor");
const { IncrementalMarkdownWriter } = await import("../../../src/model/markdown");
afterAll(() => Reflect.deleteProperty(globalThis, "requestIdleCallback"));

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  idle.splice(0);
  vi.useRealTimers();
});

const long = Array.from({ length: 1200 }, (_, index) => (index % 100 === 0 ? `# Section ${index}` : `Line ${index}`)).join("\n\n");
const editor = () => (host.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;

it("appends a long document's chunks frame after frame, never waiting for idle time; its outline waits for it", async () => {
  const onHeadingsChange = vi.fn();
  act(() => root.render(<MarkdownEditor value={long} onChange={() => {}} onHeadingsChange={onHeadingsChange} />));
  expect(editor().state.doc.childCount).toBeLessThan(1200);
  // Frames alone, and no idle time at all.
  for (let frame = 0; frame < 20 && editor().state.doc.childCount < 1200; frame++) await act(() => vi.advanceTimersByTimeAsync(16));
  expect(editor().state.doc.childCount).toBe(1200);
  expect(onHeadingsChange).not.toHaveBeenCalled();
  act(() => idle.splice(0).forEach((work) => work()));
  expect(onHeadingsChange.mock.lastCall![0]).toHaveLength(12);
});

it("writes a long document's Markdown ahead only once the user pauses, keys typed outside the editor too", async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  const prepared = vi.spyOn(IncrementalMarkdownWriter.prototype, "prepare");
  act(() => root.render(<MarkdownEditor value={long} onChange={() => {}} />));
  for (let frame = 0; frame < 20 && editor().state.doc.childCount < 1200; frame++) await act(() => vi.advanceTimersByTimeAsync(16));
  expect(editor().state.doc.childCount).toBe(1200);
  // A new file's name typed beside it.
  const field = document.body.appendChild(document.createElement("input"));
  field.dispatchEvent(new KeyboardEvent("keydown", { key: "D", bubbles: true }));
  const slices = () => act(() => idle.splice(0).forEach((work) => work()));
  for (const ms of [0, 500, 499]) {
    vi.advanceTimersByTime(ms);
    slices();
    expect(prepared).not.toHaveBeenCalled();
  }
  vi.advanceTimersByTime(1);
  for (let slice = 0; slice < 100 && idle.length > 0; slice++) slices();
  expect(prepared).toHaveBeenCalled();
  expect(prepared.mock.results.at(-1)!.value).toBe(true);
  field.remove();
  prepared.mockRestore();
});

it("leaves no listener for the user's pauses on the page once the long documents shown in turn are let go", async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  // The page's capture listeners for the input a pause is measured by.
  const heard = new Set<EventListenerOrEventListenerObject>();
  const added = vi.spyOn(document, "addEventListener").mockImplementation(function (this: Document, type, listener, options) {
    if (type === "keydown" && typeof options === "object" && options.capture) heard.add(listener!);
    return EventTarget.prototype.addEventListener.call(this, type, listener, options);
  });
  const removed = vi.spyOn(document, "removeEventListener").mockImplementation(function (this: Document, type, listener, options) {
    if (type === "keydown" && typeof options === "object" && options.capture) heard.delete(listener!);
    return EventTarget.prototype.removeEventListener.call(this, type, listener, options);
  });
  const slices = () => act(() => idle.splice(0).forEach((work) => work()));
  // The user keeps typing: a key every 200 ms, so no pause comes while the documents change.
  const key = async () => {
    document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }));
    await act(() => vi.advanceTimersByTimeAsync(200));
    slices();
  };
  for (const name of ["First", "Second", "Third"]) {
    act(() => root.render(<MarkdownEditor key={name} value={`# ${name}\n\n${long}`} onChange={() => {}} />));
    for (let frame = 0; frame < 20 && editor().state.doc.childCount < 1201; frame++) await act(() => vi.advanceTimersByTimeAsync(16));
    expect(editor().state.doc.childCount).toBe(1201);
    for (let round = 0; round < 5; round++) await key();
    // The document shown now waits for a pause; those let go wait for nothing.
    expect(heard.size).toBeLessThanOrEqual(2);
  }
  act(() => root.render(<></>));
  await key();
  expect(heard.size).toBe(0);
  added.mockRestore();
  removed.mockRestore();
});

// How far the Markdown written ahead got before the edit: slices of it run after the pause (none: still waiting).
it.each<[string, number]>([
  ["still waits for the user's pause", 0],
  ["is half done", 3],
  ["is done", Infinity],
])("writes every typed character at an edit made while the write ahead %s", async (_name, slices) => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  const prepare = IncrementalMarkdownWriter.prototype.prepare;
  // Each step of the write ahead takes a slice's time, so a slice writes one step of blocks.
  const prepared = vi.spyOn(IncrementalMarkdownWriter.prototype, "prepare").mockImplementation(function (this: InstanceType<typeof IncrementalMarkdownWriter>, ...args) {
    vi.advanceTimersByTime(8);
    return prepare.apply(this, args);
  });
  const onChange = vi.fn();
  act(() => root.render(<MarkdownEditor value={long} onChange={onChange} />));
  for (let frame = 0; frame < 20 && editor().state.doc.childCount < 1200; frame++) await act(() => vi.advanceTimersByTimeAsync(16));
  expect(editor().state.doc.childCount).toBe(1200);
  document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }));
  if (slices > 0) vi.advanceTimersByTime(1000);
  for (let slice = 0; slice < Math.min(slices, 100) && idle.length > 0; slice++) act(() => idle.splice(0).forEach((work) => work()));
  expect(prepared.mock.results.length > 0).toBe(slices > 0);
  if (slices > 0) expect(prepared.mock.results.at(-1)!.value).toBe(slices === Infinity);
  act(() => {
    editor().commands.setTextSelection(editor().state.doc.content.size - 1);
    type(editor(), " and more");
  });
  expect(onChange).toHaveBeenLastCalledWith(`${long} and more`, "visual");
  prepared.mockRestore();
});
