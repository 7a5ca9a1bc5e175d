// @vitest-environment node
// The two walks every load and save makes over the whole state: the
// credential scrub and the "was it repaired?" comparison.
import { describe, expect, it } from "vitest";
import { decodeAppState } from "../../../src/model/appState";
import { scrubSkool, SCRUB_MESSAGE } from "../../../src/model/appState/scrub";
import type { AppStateDiagnostic } from "../../../src/model/appState/types";
import { sameStateValue } from "../../../src/model/appState/values";
import { v2File } from "./fixtures";

const scrubbed = (value: unknown) => {
  const diagnostics: AppStateDiagnostic[] = [];
  return { value: scrubSkool(value, ["data"], diagnostics), paths: diagnostics.map((d) => (d.message === SCRUB_MESSAGE ? d.path : null)) };
};

describe("credential scrub", () => {
  it.each([
    ["a credential first", { skoolToken: "t", a: 1, b: 2 }, '{"a":1,"b":2}', [["data", "skoolToken"]]],
    ["a credential between members", { a: 1, skoolCookie: "c", b: 2, c: 3 }, '{"a":1,"b":2,"c":3}', [["data", "skoolCookie"]]],
    ["two credentials apart", { a: 1, skoolSecret: "s", b: { c: 2 }, SKOOL_PASSWORD: "p", d: 4 }, '{"a":1,"b":{"c":2},"d":4}', [["data", "skoolSecret"], ["data", "SKOOL_PASSWORD"]]],
    ["a change deep inside, after plain members", { a: 1, skool: { x: 1, auth_token: "t", y: 2 }, z: 3 }, '{"a":1,"skool":{"x":1,"y":2},"z":3}', [["data", "skool", "auth_token"]]],
    ["the same name spelt another way", { "Skool-Session": "s", skoolsession: "t", keep: true }, '{"keep":true}', [["data", "Skool-Session"], ["data", "skoolsession"]]],
    ["a name whose capital folds to a Latin letter", { "S\u212Aool_Token": "t", keep: 1 }, '{"keep":1}', [["data", "S\u212Aool_Token"]]],
    ["a credential inside a member named __proto__", JSON.parse('{"skool":{"__proto__":{"token":"t","n":1},"a":1}}'), '{"skool":{"__proto__":{"n":1},"a":1}}', [["data", "skool", "__proto__", "token"]]],
    ["a credential among own members, copying none inherited", Object.assign(Object.create({ skoolToken: "inherited", extra: 1 }), { a: 1, skoolCookie: "c", b: 2 }), '{"a":1,"b":2}', [["data", "skoolCookie"]]],
  ])("removes %s and keeps the others in their order", (_name, value, text, paths) => {
    const result = scrubbed(value);
    expect(JSON.stringify(result.value)).toBe(text);
    expect(result.paths).toEqual(paths);
  });

  it("returns a value without own credentials as itself, a member named __proto__ included", () => {
    const value = JSON.parse('{"fileTree":[{"name":"a","path":"/a","children":[{"name":"b","path":"/a/b"}]}],"__proto__":{"x":1}}');
    expect(scrubbed(value).value).toBe(value);
    const cut = scrubbed(JSON.parse('{"__proto__":{"x":1},"skoolToken":"t","y":2}')).value as object;
    expect(Object.hasOwn(cut, "__proto__")).toBe(true);
    expect(Object.keys(cut)).toEqual(["__proto__", "y"]);
    const inherits = Object.create({ skoolToken: "t" });
    inherits.a = 1;
    const walked = scrubbed(inherits);
    expect(walked.value).toBe(inherits);
    expect(walked.paths).toEqual([]);
  });

  it("still finds credentials after more distinct member names than it remembers", () => {
    const many = Object.fromEntries(Array.from({ length: 10_000 }, (_, i) => [`member${i}`, i]));
    expect(scrubbed(many).value).toBe(many);
    expect(JSON.stringify(scrubbed({ ...many, skoolAuthToken: "t", last: 1 }).value)).not.toMatch(/skoolAuthToken/);
  });
});

describe("was a stored value repaired", () => {
  it.each([
    ["equal trees", { a: [1, { b: "x" }], c: null }, { a: [1, { b: "x" }], c: null }, true],
    ["an undefined member on either side", { a: 1, gone: undefined }, { a: 1 }, true],
    ["undefined against a missing member, the other way", { a: 1 }, { a: 1, gone: undefined }, true],
    ["a member the other lacks", { a: 1, b: 2 }, { a: 1 }, false],
    ["a member only the other has", { a: 1 }, { a: 1, b: 2 }, false],
    ["the same count of different names", { a: 1 }, { b: 1 }, false],
    ["a defined member against an undefined one", { a: 1 }, { a: undefined }, false],
    ["a changed value deep down", { t: [{ c: [{ n: "x" }] }] }, { t: [{ c: [{ n: "y" }] }] }, false],
    ["arrays of other lengths", [1, 2], [1, 2, 3], false],
    ["an array against an object", [], {}, false],
    ["a date and the string of its instant", { at: new Date("2026-01-02T03:04:05Z") }, { at: "2026-01-02T03:04:05.000Z" }, true],
    ["NaN and NaN", Number.NaN, Number.NaN, true],
  ])("%s", (_name, a, b, same) => {
    expect(sameStateValue(a, b)).toBe(same);
  });

  it("reports a repair of one node of a large tree, and none for a clean tree", () => {
    const tree = (broken: boolean) => [
      {
        name: "Library", path: "/l", type: "folder", expanded: true,
        children: Array.from({ length: 2_000 }, (_, i) => ({ name: `N${i}.md`, path: `/l/N${i}.md`, type: broken && i === 1_999 ? "socket" : "file" })),
      },
    ];
    const treeRepaired = (broken: boolean) => {
      const result = decodeAppState(v2File({ fileTree: tree(broken) }));
      return result.diagnostics.some((d) => d.code === "repaired_value" && d.path?.join("/") === "data/fileTree");
    };
    expect(treeRepaired(false)).toBe(false);
    expect(treeRepaired(true)).toBe(true);
  });
});
