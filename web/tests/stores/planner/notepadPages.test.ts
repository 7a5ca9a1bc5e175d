// @vitest-environment node
import { describe, expect, it } from "vitest";
import { disablePages, enablePages, turnPage } from "../../../src/stores/planner/notepadPages";

describe("notepad pages", () => {
  it("starts with the notes as page 1 and keeps only the current notes when turned off", () => {
    expect(enablePages({ notes: "today" })).toEqual({ notes: "today", notepadPages: ["today"], notepadCurrentPage: 0 });
    expect(disablePages({ notes: "two", notepadPages: ["one", "two"], notepadCurrentPage: 1 })).toEqual({ notes: "two", notepadPages: [], notepadCurrentPage: 0 });
  });

  it.each([
    ["next at the last page adds an empty page and stores the text", { notes: "a!", notepadPages: ["a"], notepadCurrentPage: 0 }, 1, { notes: "", notepadPages: ["a!", ""], notepadCurrentPage: 1 }],
    ["next at an empty last page stays", { notes: " ", notepadPages: ["a", ""], notepadCurrentPage: 1 }, 1, null],
    ["previous at the first page stays", { notes: "a", notepadPages: ["a", "b"], notepadCurrentPage: 0 }, -1, null],
    ["leaving an empty page drops it", { notes: "", notepadPages: ["a", "", "c"], notepadCurrentPage: 1 }, 1, { notes: "c", notepadPages: ["a", "c"], notepadCurrentPage: 1 }],
    ["going back from an empty last page drops it", { notes: "", notepadPages: ["a", ""], notepadCurrentPage: 1 }, -1, { notes: "a", notepadPages: ["a"], notepadCurrentPage: 0 }],
  ] as const)("%s", (_, pad, step, expected) => {
    const input = { ...pad, notepadPages: [...pad.notepadPages] };
    expect(turnPage(input, step)).toEqual(expected ?? input);
  });
});
