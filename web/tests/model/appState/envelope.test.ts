// @vitest-environment node
// The envelope a load hands on is what the file holds, made without printing
// and parsing the data again: it must read as that round trip would, share
// what is unchanged, and leave the text every later save writes the same.
import { describe, expect, it } from "vitest";
import { buildAppStateRecord } from "../../../src/app/frameSettings";
import { createAppStateCache, decodeAppState, encodeAppState, type AppStateEnvelope } from "../../../src/model/appState";
import { jsonShapedObject } from "../../../src/model/appState/jsonShape";
import { referencedMarkdownPaths, sourceRoots } from "../../../src/model/transfer";
import { layoutWith, v2File } from "./fixtures";

const roundTrip = (value: unknown) => JSON.parse(JSON.stringify(value)) as Record<string, unknown>;

function deepFreeze<T>(value: T, seen = new Set<unknown>()): T {
  if (typeof value !== "object" || value === null || seen.has(value)) return value;
  seen.add(value);
  for (const member of Object.values(value)) deepFreeze(member, seen);
  return Object.freeze(value);
}

describe("a value shaped as JSON reads it back", () => {
  const sparse: unknown[] = [1];
  sparse[2] = 3;
  const map = new Map([["a", 1]]);
  it.each<[string, Record<string, unknown>]>([
    ["plain members", { a: 1, b: "two", c: [true, null, { d: [] }] }],
    ["a date, deep in a list", { folders: [{ id: "g1", createdAt: new Date("2026-01-02T03:04:05.678Z") }] }],
    ["an invalid date", { when: new Date(Number.NaN) }],
    ["undefined members and functions", { a: undefined, b: 1, c: () => 1, d: Symbol("x"), e: { f: undefined } }],
    ["undefined, functions and holes in lists", { list: [undefined, () => 1, 2], sparse }],
    ["numbers JSON cannot write, and minus zero", { n: Number.NaN, i: Number.POSITIVE_INFINITY, z: -0, list: [Number.NEGATIVE_INFINITY, -0, 0] }],
    ["a member named __proto__", JSON.parse('{"__proto__": {"x": 1}, "after": 2}')],
    ["number-like names, which come first", { b: 1, 2: "two", a: { 1: "one", z: 0 } }],
    ["a value whose own toJSON answers", { a: { toJSON: () => "text" }, b: { toJSON: () => undefined } }],
    ["objects JSON writes as others", { map, boxed: new String("s"), bare: Object.assign(Object.create(null), { k: 1 }) }],
  ])("%s", (_, value) => {
    const expected = roundTrip(value);
    const shaped = jsonShapedObject(value);
    expect(shaped).toStrictEqual(expected);
    expect(JSON.stringify(shaped)).toBe(JSON.stringify(expected));
    expect(Object.keys(shaped)).toEqual(Object.keys(expected));
  });

  it("shares what reads back the same and copies only the way to what does not", () => {
    const tree = [{ name: "a.md", path: "/lib/a.md", type: "file" }];
    const folder = { id: "g1", createdAt: new Date("2026-01-02T00:00:00.000Z") };
    const value = deepFreeze({ data: { fileTree: tree, folders: [folder, { id: "g2" }], skipped: undefined } });
    const shaped = jsonShapedObject(value) as { data: { fileTree: unknown; folders: unknown[] } };
    expect(shaped.data.fileTree).toBe(tree);
    expect(shaped.data.folders).not.toBe(value.data.folders);
    expect(shaped.data.folders[1]).toBe(value.data.folders[1]);
    expect(shaped.data.folders[0]).toEqual({ id: "g1", createdAt: "2026-01-02T00:00:00.000Z" });
    const plain = deepFreeze({ a: [1, { b: "c" }] });
    expect(jsonShapedObject(plain)).toBe(plain);
  });

  it("refuses what JSON cannot write", () => {
    expect(() => jsonShapedObject({ big: 1n })).toThrow(TypeError);
  });
});

const tree = (folders: number, notes: number) =>
  Array.from({ length: folders }, (_, f) => ({
    name: `Folder ${f}`, path: `/lib/Folder ${f}`, type: "folder", expanded: f === 0, entryToken: `f${f}`,
    children: Array.from({ length: notes }, (_, n) => ({ name: `Note ${n}.md`, path: `/lib/Folder ${f}/Note ${n}.md`, type: "file", entryToken: `f${f}n${n}` })),
  }));

// Files whose loads carry dates (Folders' creation), members this build does not know and values the load repairs.
const FILES: [string, string][] = [
  ["a current file with Folders, unknown members and a tree", v2File(
    { homeFolder: "/lib", fileTree: tree(20, 100), futureKey: { nested: [1, "two", null] }, recentFiles: ["/lib/a.md", 5, "/lib/a.md"] },
    { futureEnvelope: { a: 1 } },
  )],
  ["a current file with a disconnected Folder without a date", v2File({
    projectLayout: layoutWith({ disconnectedGroups: [{ id: "d1", name: "Loose", folderPath: "/elsewhere", projectId: null, filePaths: [] }] }),
  })],
  ["a file of version 1", JSON.stringify({ schemaVersion: 1, data: { projects: [{ id: "p1", name: "A", groupIds: ["g1"] }], fileGroups: [{ id: "g1", name: "G", filePaths: ["/lib/a.md"], createdAt: "2026-01-01T00:00:00.000Z" }] }, extra: [1] })],
  ["an unversioned file", JSON.stringify({ fileGroups: [{ id: "g1", name: "G", filePaths: [], createdAt: "bad" }], fileTree: tree(2, 3) })],
];

function loaded(text: string) {
  const result = decodeAppState(text);
  if (result.kind !== "current" && result.kind !== "migrated") throw new Error(result.kind);
  return result;
}

describe("the envelope a load hands on", () => {
  it.each(FILES)("reads as the file would hold it: %s", (_, text) => {
    const { envelope } = loaded(text);
    expect(envelope).toStrictEqual(roundTrip(envelope));
    expect(JSON.stringify(envelope)).toBe(JSON.stringify(roundTrip(envelope)));
  });

  it.each(FILES)("leaves every later save's text as a printed and parsed copy does: %s", (_, text) => {
    const { data, envelope } = loaded(text);
    const copy = roundTrip(envelope) as AppStateEnvelope;
    for (const record of [data, { ...data, themeMode: "dark", fileTree: tree(3, 2) }, buildAppStateRecord(data as never, "/lib/a.md", "tasks")]) {
      const ours = encodeAppState(record, envelope, createAppStateCache());
      const theirs = encodeAppState(record, copy, createAppStateCache());
      expect(ours.kind).toBe("prepared");
      expect(ours).toEqual(theirs);
    }
  });

  // Whoever gets the load's data and envelope reads them only: what they share cannot change under the other.
  it.each(FILES)("is only read by the save, the start-up's adoption and the export: %s", (_, text) => {
    const { data, envelope } = deepFreeze(loaded(text));
    const unfrozen = loaded(text);
    const cache = createAppStateCache();
    for (const encode of [
      () => encodeAppState(data, envelope, cache),
      () => encodeAppState(buildAppStateRecord(data as never, "/lib/a.md", "notes"), envelope, cache),
      () => encodeAppState({ ...data, resourceGhosts: [] }, envelope),
    ]) expect(encode().kind).toBe("prepared");
    expect(encodeAppState(data, envelope)).toEqual(encodeAppState(unfrozen.data, unfrozen.envelope));
    expect(referencedMarkdownPaths(data)).toEqual(referencedMarkdownPaths(unfrozen.data));
    expect(sourceRoots(data)).toEqual(sourceRoots(unfrozen.data));
  });
});
