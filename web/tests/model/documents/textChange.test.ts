// @vitest-environment node
import { describe, expect, it } from "vitest";
import { textChange, type TextChange } from "../../../src/model/documents";

const apply = (base: string, change: TextChange) => base.slice(0, change.from) + change.insert + base.slice(change.to);
const long = (seed: string) => Array.from({ length: 3000 }, (_, index) => `${seed} line ${index}`).join("\n");
const LONG = long("plain");

describe("the changed stretch of a text", () => {
  it.each([
    ["a letter typed in the middle", "abcdef", "abcXdef", { from: 3, to: 3, insert: "X" }],
    ["a letter deleted", "abcdef", "abdef", { from: 2, to: 3, insert: "" }],
    ["nothing changed", "abc", "abc", { from: 3, to: 3, insert: "" }],
    ["a repeated letter doubled", "aaa", "aaaa", { from: 3, to: 3, insert: "a" }],
    ["everything replaced", "abc", "xyz", { from: 0, to: 3, insert: "xyz" }],
    ["from an empty text", "", "new", { from: 0, to: 0, insert: "new" }],
    ["to an empty text", "old", "", { from: 0, to: 3, insert: "" }],
    // The two halves of a pair stay together on both sides of the change.
    ["one emoji for another sharing its first half", "a😀b", "a😁b", { from: 1, to: 3, insert: "😁" }],
    ["after an emoji", "😀b", "😀xb", { from: 2, to: 2, insert: "x" }],
    ["before an emoji", "a😀", "ax😀", { from: 1, to: 1, insert: "x" }],
    ["a long text typed into past many chunks", LONG, LONG.replace("line 2000", "line 2000x"), undefined],
    ["a long text's first and last chunks both changed", LONG, `>${LONG}<`, { from: 0, to: LONG.length, insert: `>${LONG}<` }],
  ])("%s", (_name, base, text, expected) => {
    const change = textChange(base, text);
    expect(apply(base, change)).toBe(text);
    if (expected) expect(change).toEqual(expected);
    else expect(change.insert.length).toBeLessThanOrEqual(1);
  });

  it("gives a stretch that makes the text from the base, for edits anywhere in long texts", () => {
    let seed = 7;
    const random = (below: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % below;
    const pieces = ["x", "😀", "é", "\n\n", "line 1", long("other").slice(0, 9000)];
    for (let round = 0; round < 200; round++) {
      const base = round % 2 ? LONG : `😀${LONG}😀`;
      const from = random(base.length);
      const to = Math.min(base.length, from + random(round % 3 ? 8 : 12000));
      const text = (base.slice(0, from) + pieces[random(pieces.length)] + base.slice(to)).replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "");
      const change = textChange(base, text);
      expect(apply(base, change), `round ${round}`).toBe(text);
      expect(change.insert.length).toBeLessThanOrEqual(Math.max(0, text.length - base.length) + (to - from) + 9000);
      for (const at of [change.from, change.to]) expect(/[\uDC00-\uDFFF]/.test(base.charAt(at)) && /[\uD800-\uDBFF]/.test(base.charAt(at - 1)), `round ${round}`).toBe(false);
    }
  });
});
