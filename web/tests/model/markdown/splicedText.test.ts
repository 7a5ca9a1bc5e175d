// @vitest-environment node
import { describe, expect, it } from "vitest";
import { SplicedText } from "../../../src/model/markdown/splicedText";
import { slicedLongStrings } from "./slicedStrings";

const BASE = Array.from({ length: 12000 }, (_, index) => `line ${index}\n`).join("");

type Splice = [from: number, to: number, insert: string];
const typing = (at: number, keys: number): Splice[] => Array.from({ length: keys }, (_, key) => [at + key, at + key, "k"]);

describe("a text changed in place", () => {
  it.each<[string, Splice[]]>([
    ["typing in one place", typing(500, 30)],
    ["typing at the start", typing(0, 10)],
    ["typing at the end", typing(BASE.length, 10)],
    ["deleting back over the middle's start", [[900, 900, "abc"], [880, 903, ""], [880, 880, "z"]]],
    ["deleting forward past the middle's end", [[900, 900, "abc"], [901, 960, "q"]]],
    ["a change spanning the middle and both sides", [[900, 910, "abc"], [800, 1000, "wide"]]],
    ["edits far apart, a middle too long", [[100, 100, "a"], [BASE.length - 10, BASE.length - 10, "b"], [200, 205, "c"]]],
    ["replacing everything", [[0, BASE.length, "short"], [2, 3, "x"]]],
  ])("reads as the plain text would after %s", (_name, splices) => {
    let text = SplicedText.of(BASE);
    let plain = BASE;
    for (const [from, to, insert] of splices) {
      text = text.splice(from, to, insert);
      plain = plain.slice(0, from) + insert + plain.slice(to);
      expect(text.text).toBe(plain);
      expect(text.length).toBe(plain.length);
      for (const [start, end] of [[0, plain.length], [from, plain.length], [0, from], [Math.max(from - 7, 0), Math.min(to + 7, plain.length)], [from, from]]) {
        expect(text.slice(start, end)).toBe(plain.slice(start, end));
      }
    }
  });

  it("takes parts of its base only, never of a text it made, typing in one place", () => {
    const made: string[] = [];
    let text = SplicedText.of(BASE);
    const sliced = slicedLongStrings(BASE.length, () => {
      for (const [from, to, insert] of typing(20_000, 40)) made.push((text = text.splice(from, to, insert)).text);
    });
    expect(sliced.length).toBeGreaterThan(0);
    expect(sliced.filter((string) => string !== BASE).length, "other strings that had parts taken").toBe(0);
    expect(made.filter((string) => sliced.includes(string)).length, "made texts that had parts taken").toBe(0);
  });
});
