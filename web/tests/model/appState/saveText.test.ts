// @vitest-environment node
// A save with the page's long-lived cache writes the text JSON.stringify
// writes for its envelope, byte for byte, whatever the saves before it were;
// it prints again only the members that are not the objects the last save printed.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createAppStateCache, decodeAppState, encodeAppState, type AppStateEncodeResult } from "../../../src/model/appState";
import { envelopeText } from "../../../src/model/appState/envelopeText";
import { v2File } from "./fixtures";

const tree = (folders: number, notes: number, tag = "") =>
  Array.from({ length: folders }, (_, f) => ({
    name: `Folder ${f}${tag}`, path: `/lib/Folder ${f}`, type: "folder", expanded: false,
    children: Array.from({ length: notes }, (_, n) => ({ name: `Note ${n}.md`, path: `/lib/Folder ${f}/Note ${n}.md`, type: "file" })),
  }));

function loaded(text: string) {
  const result = decodeAppState(text);
  if (result.kind !== "current") throw new Error(result.kind);
  return result;
}

const prepared = (result: AppStateEncodeResult) => {
  if (result.kind !== "prepared") throw new Error(JSON.stringify(result.diagnostics));
  return result;
};

afterEach(() => vi.restoreAllMocks());

describe("a save's text with the page's cache", () => {
  const start = loaded(v2File({ homeFolder: "/lib" }, { futureEnvelope: { a: 1 }, 7: "a number-like member" }));
  const base = { ...start.data, fileTree: tree(3, 4) };
  const sameTree = base.fileTree;
  // Each row is a run of saves; every save's text is checked.
  it.each<[string, Record<string, unknown>[]]>([
    ["the same record twice", [base, base]],
    ["another setting, the same tree", [base, { ...base, themeMode: "dark" }, { ...base, themeMode: "light", fileTree: sameTree }]],
    ["a new tree, then the old one again", [base, { ...base, fileTree: tree(3, 4, " renamed") }, base]],
    ["a tree as long as before with other names", [base, { ...base, fileTree: tree(3, 4, "x") }]],
    ["a member this build does not know, changed and then gone", [{ ...base, futureKey: { n: 1 } }, { ...base, futureKey: { n: 2 } }, base]],
    ["a member named as JSON's own word", [{ ...base, toJSON: "text" }, { ...base, toJSON: "other" }]],
    ["a member left undefined, then set", [{ ...base, recentFiles: undefined }, { ...base, recentFiles: ["/lib/a.md"] }]],
    ["an emptied tree", [base, { ...base, fileTree: [] }, { ...base, fileTree: sameTree }]],
    ["a rebuilt copy of the tree", [base, { ...base, fileTree: tree(3, 4) }, { ...base, fileTree: tree(3, 4) }]],
    ["a rebuilt tree with one node changed, deep down", [base, { ...base, fileTree: tree(3, 4).map((f, i) => (i === 2 ? { ...f, children: [...f.children.slice(0, 3), { ...f.children[3]!, name: "Other.md" }] } : f)) }]],
    ["a rebuilt tree with a node's members in another order", [base, { ...base, fileTree: tree(3, 4).map(({ name, ...rest }) => ({ ...rest, name })) }]],
    ["a rebuilt tree with a member added, then a copy of the first", [base, { ...base, fileTree: tree(3, 4).map((f) => ({ ...f, mode: "flat" })) }, { ...base, fileTree: tree(3, 4) }]],
  ])("writes what JSON.stringify writes: %s", (_, records) => {
    const cache = createAppStateCache();
    let previous = start.envelope;
    for (const record of records) {
      const saved = prepared(encodeAppState(record, previous, cache));
      expect(saved.text).toBe(JSON.stringify(saved.envelope));
      expect(saved.text).toBe(prepared(encodeAppState(record, previous)).text);
      previous = saved.envelope;
    }
  });

  it("prints and repairs the tree once while it stays the same or is rebuilt alike, and again once it changes", () => {
    const cache = createAppStateCache();
    const first = prepared(encodeAppState(base, start.envelope, cache));
    const printed = vi.spyOn(JSON, "stringify");
    const treesPrinted = () => printed.mock.calls.filter(([value]) => Array.isArray(value) && value.length === 3 && value[0]?.type === "folder").length;
    const same = prepared(encodeAppState({ ...base, themeMode: "dark" }, first.envelope, cache));
    const rebuilt = prepared(encodeAppState({ ...base, fileTree: tree(3, 4) }, same.envelope, cache));
    expect([same.envelope.data.fileTree, rebuilt.envelope.data.fileTree]).toEqual([first.envelope.data.fileTree, first.envelope.data.fileTree]);
    expect(rebuilt.envelope.data.fileTree).toBe(first.envelope.data.fileTree);
    expect(treesPrinted()).toBe(0);
    const renamed = prepared(encodeAppState({ ...base, fileTree: tree(3, 4, " renamed") }, rebuilt.envelope, cache));
    expect(treesPrinted()).toBe(1);
    expect(renamed.text).toContain("Folder 0 renamed");
  });

  // Envelopes no save makes today, printed twice over one cache.
  it.each<[string, Record<string, unknown>]>([
    ["members JSON leaves out", { schemaVersion: 2, data: { a: undefined, b: () => 1, c: { d: [undefined, 1] } }, x: undefined, y: Symbol("y") }],
    ["dates and numbers JSON cannot write", { schemaVersion: 2, data: { when: new Date(0), bad: new Date(Number.NaN), n: Number.NaN, list: [Number.POSITIVE_INFINITY] } }],
    ["number-like names first", { 9: "nine", schemaVersion: 2, data: { b: 1, 1: [1], a: {} } }],
    ["data JSON writes through its own toJSON", { schemaVersion: 2, data: { toJSON: () => ({ other: true }), a: 1 } }],
    ["no data object", { schemaVersion: 2, data: [1, 2] }],
  ])("prints envelopes as JSON.stringify does: %s", (_, envelope) => {
    const cache = createAppStateCache();
    expect(envelopeText(envelope, cache)).toBe(JSON.stringify(envelope));
    expect(envelopeText(envelope, cache)).toBe(JSON.stringify(envelope));
  });
});
