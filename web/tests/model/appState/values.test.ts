// @vitest-environment node
// Whether a repaired value differs from the stored one: what decides that a
// load reports a repair.
import { describe, expect, it } from "vitest";
import { identicalValue, sameStateValue } from "../../../src/model/appState/values";

const at = "2026-03-01T10:00:00.000Z";

describe("comparing a stored value with its repair", () => {
  it.each<[string, unknown, unknown, boolean]>([
    ["equal text", "a", "a", true],
    ["different numbers", 1, 2, false],
    ["NaN with NaN", Number.NaN, Number.NaN, true],
    ["null with an empty object", null, {}, false],
    ["a date with the text of its instant", new Date(at), "2026-03-01T10:00:00Z", true],
    ["a date with another instant", new Date(at), "2026-03-01T10:00:01Z", false],
    ["a date with text that is no date", new Date(at), "soon", false],
    ["arrays of equal items", [1, { a: [2] }], [1, { a: [2] }], true],
    ["arrays of different length", [1, 2], [1, 2, 3], false],
    ["an array with an object of the same keys", [1], { 0: 1 }, false],
    ["arrays differing in the last item", [1, 2, 3], [1, 2, 4], false],
    ["objects whose undefined members differ", { a: 1, b: undefined }, { a: 1, c: undefined }, true],
    ["an object with a member the other lacks", { a: 1 }, { a: 1, b: 2 }, false],
    ["an object lacking a member the other has", { a: 1, b: 2 }, { a: 1 }, false],
    ["objects of the same count but other keys", { a: 1 }, { b: 1 }, false],
    ["a member undefined in the repair only", { a: 1 }, { a: undefined }, false],
    ["nested objects differing deep down", { a: { b: { c: [1, 2] } } }, { a: { b: { c: [1, 3] } } }, false],
    // A repair that only reorders keys, or rebuilds a value, changes nothing that is saved.
    ["objects with their keys in another order", { a: 1, b: [2] }, { b: [2], a: 1 }, true],
    ["zero and negative zero", { n: 0 }, { n: -0 }, true],
    ["an object without a prototype and a plain one", Object.assign(Object.create(null), { a: 1 }), { a: 1 }, true],
    ["two dates of the same instant", new Date(at), new Date(at), true],
    ["an invalid date with itself read again", new Date("x"), "x", false],
  ])("%s", (_, stored, repaired, same) => {
    expect(sameStateValue(stored, repaired)).toBe(same);
    expect(sameStateValue(repaired, stored)).toBe(same);
  });
});

// A save reuses its last work on a member when the new value is a copy of the old one: a copy must write the same text.
describe("telling a copy of a saved value from a changed one", () => {
  const proto = JSON.parse('{"__proto__": 1}');
  it.each<[string, unknown, unknown, boolean]>([
    ["copies of a nested tree", [{ name: "a", children: [{ path: "/a/b.md", n: 1 }] }], [{ name: "a", children: [{ path: "/a/b.md", n: 1 }] }], true],
    ["members in another order", { a: 1, b: 2 }, { b: 2, a: 1 }, false],
    ["an undefined member with a missing one", { a: 1, b: undefined }, { a: 1 }, false],
    ["a member with another name", { a: 1 }, { b: 1 }, false],
    ["a change deep inside", { t: [{ c: [{ x: 1 }] }] }, { t: [{ c: [{ x: 2 }] }] }, false],
    ["minus zero with zero", { n: -0 }, { n: 0 }, false],
    ["NaN with NaN", [Number.NaN], [Number.NaN], true],
    ["dates of one instant", new Date(at), new Date(at), true],
    ["a date with the text of its instant", new Date(at), at, false],
    ["a hole with undefined", [, 1], [undefined, 1], false], // eslint-disable-line no-sparse-arrays
    ["lists of different length", [1], [1, 1], false],
    ["a list with an object of the same keys", [1], { 0: 1 }, false],
    ["an object without a prototype with a plain one", Object.assign(Object.create(null), { a: 1 }), { a: 1 }, false],
    ["two maps of the same entries", new Map([["a", 1]]), new Map([["a", 1]]), false],
    ["members named __proto__", proto, JSON.parse('{"__proto__": 1}'), true],
    ["null with an empty object", null, {}, false],
  ])("%s", (_, a, b, same) => {
    expect(identicalValue(a, b)).toBe(same);
    expect(identicalValue(b, a)).toBe(same);
  });
});
