// @vitest-environment node
import { describe, expect, it } from "vitest";
import { inlineEditEnd, inlineEndOf } from "../../../src/views/sidePanel/inlineEdit";

describe("ending an inline edit", () => {
  it.each([
    ["task", "enter", "new", { save: true }],
    ["task", "enter", "  ", { save: true }],
    ["task", "mod-enter", "", { save: true }],
    ["task", "escape", "new", { save: true }],
    ["task", "escape", "", { save: false }],
    ["task", "blur", "", { save: false }],
    ["note", "enter", "new", null],
    ["note", "mod-enter", "new", { save: true }],
    ["note", "mod-enter", " ", { save: false }],
    ["note", "escape", "new", { save: true }],
    ["note", "blur", "", { save: false }],
  ] as const)("a %s ended by %s with %j", (kind, how, text, expected) => {
    expect(inlineEditEnd(kind, how, text)).toEqual(expected);
  });

  it.each([
    [{ key: "Enter" }, "enter"],
    [{ key: "Enter", shiftKey: true }, null],
    [{ key: "Enter", ctrlKey: true }, "mod-enter"],
    [{ key: "Enter", metaKey: true }, "mod-enter"],
    [{ key: "Enter", isComposing: true }, null],
    [{ key: "Escape" }, "escape"],
    [{ key: "a" }, null],
  ])("reads %j as %s", (event, expected) => {
    expect(inlineEndOf({ shiftKey: false, ctrlKey: false, metaKey: false, ...event })).toBe(expected);
  });
});
