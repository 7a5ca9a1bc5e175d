// @vitest-environment node
import { describe, expect, it } from "vitest";
import { historyStep } from "../../../src/app/navigation";

const history = (entries: string[], index: number) => ({ entries, index, skipOnce: null });

describe("Back and Forward", () => {
  it.each<[string, string[], number, string | null, -1 | 1, { index: number; path: string } | null]>([
    ["back to the previous document", ["/a", "/b"], 1, "/b", -1, { index: 0, path: "/a" }],
    ["forward again", ["/a", "/b"], 0, "/a", 1, { index: 1, path: "/b" }],
    ["back skips entries equal to the current document", ["/a", "/b", "/a", "/b"], 2, "/b", -1, { index: 0, path: "/a" }],
    ["forward skips them too", ["/a", "/b", "/b", "/c"], 0, "/b", 1, { index: 3, path: "/c" }],
    ["nothing before the first entry", ["/a", "/b"], 0, "/a", -1, null],
    ["nothing after the last", ["/a", "/b"], 1, "/b", 1, null],
    ["nothing when only the current document is left", ["/a", "/a"], 1, "/a", -1, null],
    ["an empty history", [], -1, null, -1, null],
  ])("%s", (_name, entries, index, current, direction, expected) => {
    expect(historyStep(history(entries, index), current, direction)).toEqual(expected);
  });
});
