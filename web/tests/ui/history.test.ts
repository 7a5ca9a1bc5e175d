// @vitest-environment node
import { describe, expect, it } from "vitest";
import { compactHistory } from "../../src/ui";

describe("compactHistory", () => {
  it.each([
    ["A, B, A at 2 with B removed", ["A", null, "A"], 2, [["A"], 0]],
    ["consecutive repeats collapse", ["A", "A", "B", "B", "C"], 3, [["A", "B", "C"], 1]],
    ["index on a removed entry goes to the kept one before", ["A", "B", null, "C"], 2, [["A", "B", "C"], 1]],
    ["all earlier removed gives 0", [null, null, "C", "D"], 1, [["C", "D"], 0]],
    ["empty history gives -1", [null, null], 1, [[], -1]],
    ["nothing removed keeps the index", ["A", "B", "C"], 1, [["A", "B", "C"], 1]],
  ] as const)("%s", (_, entries, index, [expectedEntries, expectedIndex]) => {
    expect(compactHistory(entries, index)).toEqual({ entries: expectedEntries, index: expectedIndex });
  });
});
