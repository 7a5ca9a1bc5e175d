// @vitest-environment node
// A save with the page's long-lived cache writes the text JSON.stringify
// writes for its envelope, byte for byte, whatever the saves before it were;
// it prints again only the members that are not the objects the last save printed.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createAppStateCache, decodeAppState, encodeAppState, type AppStateEncodeResult } from "../../../src/model/appState";
import { envelopeText } from "../../../src/model/appState/envelopeText";
import { seededRandom } from "../../seededRandom";
import { layoutWith, v2File } from "./fixtures";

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

  // Values of every shape JSON writes its own way, under known and unknown names alike.
  const NAMES = [
    "fileTree", "userProfile", "backupSchedule", "fileManagerFilters", "themeMode", "recentFiles", "futureKey", "7", "__proto__", "toJSON",
    "tableColumnWidths", "name", "path", "type", "children", "expanded", "mode", "searchFields", "createdAt",
  ];
  const withMember = (target: Record<string, unknown>, key: string, value: unknown) =>
    Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
  function oddValue(rand: () => number, depth: number): unknown {
    const pick = rand();
    if (depth > 3 || pick < 0.35) {
      const leaves = [null, true, 0, -0, Number.NaN, Number.POSITIVE_INFINITY, 1.5, "", "/lib/a.md", undefined, new Date(5), new Date(Number.NaN), () => 1];
      return leaves[Math.floor(rand() * leaves.length)];
    }
    if (pick < 0.6) {
      const list = Array.from({ length: Math.floor(rand() * 4) }, () => oddValue(rand, depth + 1));
      if (rand() < 0.2) list.length += 1;
      return list;
    }
    if (pick < 0.7) {
      const node = { name: "n.md", path: "/lib/n.md", type: rand() < 0.5 ? "file" : "folder" };
      return rand() < 0.5 ? { ...node, children: [oddValue(rand, depth + 1)], expanded: oddValue(rand, 4) } : node;
    }
    const out: Record<string, unknown> = {};
    for (let i = Math.floor(rand() * 5); i > 0; i -= 1) withMember(out, NAMES[Math.floor(rand() * NAMES.length)]!, oddValue(rand, depth + 1));
    return out;
  }
  /** A deep copy; `reversed` lists every object's members the other way round. */
  const copyOf = (value: unknown, reversed = false): unknown => {
    if (Array.isArray(value)) return Array.from({ length: value.length }, (_, i) => copyOf(value[i], reversed));
    if (value instanceof Date) return new Date(value.getTime());
    if (typeof value !== "object" || value === null) return value;
    const out: Record<string, unknown> = {};
    const entries = Object.entries(value);
    for (const [key, item] of reversed ? entries.reverse() : entries) withMember(out, key, copyOf(item, reversed));
    return out;
  };

  it("writes what a save without the cache writes, over seeded runs of odd values, dropped members and rebuilt copies, some with members in another order", () => {
    for (let seed = 1; seed <= 150; seed += 1) {
      const rand = seededRandom(seed);
      const data: Record<string, unknown> = { projectLayout: layoutWith() };
      for (let i = Math.floor(rand() * 6); i > 0; i -= 1) withMember(data, NAMES[Math.floor(rand() * NAMES.length)]!, oddValue(rand, 1));
      const decoded = decodeAppState(JSON.stringify({ schemaVersion: 2, data, extra: oddValue(rand, 1) }));
      if (decoded.kind !== "current") continue;
      expect(decoded.envelope, `seed ${seed}`).toStrictEqual(JSON.parse(JSON.stringify(decoded.envelope)));
      const cache = createAppStateCache();
      let previous = decoded.envelope;
      let record = decoded.data as unknown as Record<string, unknown>;
      for (let step = 0; step < 6; step += 1) {
        const next = { ...record };
        const change = rand();
        const name = NAMES[Math.floor(rand() * NAMES.length)]!;
        if (change < 0.3) withMember(next, name, oddValue(rand, 1));
        else if (change < 0.6) for (const key of Object.keys(next)) withMember(next, key, copyOf(next[key]));
        else if (change < 0.7) delete next[name];
        else if (change < 0.8) for (const key of Object.keys(next)) withMember(next, key, copyOf(next[key], rand() < 0.3));
        const saved = prepared(encodeAppState(next, previous, cache));
        expect(saved.text, `seed ${seed}, save ${step}`).toBe(prepared(encodeAppState(next, previous)).text);
        expect(saved.text, `seed ${seed}, save ${step}`).toBe(JSON.stringify(saved.envelope));
        previous = saved.envelope;
        record = next;
      }
    }
  });
});
