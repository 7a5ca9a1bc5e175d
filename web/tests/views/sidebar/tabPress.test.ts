// @vitest-environment node
import { describe, expect, it } from "vitest";
import { pressSidebarTab } from "../../../src/views/sidebar/tabPress";

describe("a press on a sidebar tab", () => {
  function run(key: string, pickerOpen: boolean | null) {
    const calls: string[] = [];
    const picker = pickerOpen === null ? undefined : {
      isOpen: () => pickerOpen,
      openAt: (at: { x: number; y: number }) => void calls.push(`open at ${at.x},${at.y}`),
      close: () => void calls.push("close"),
    };
    pressSidebarTab(key, "p-a", { left: 40, bottom: 30 }, picker, (next) => calls.push(`select ${next}`));
    return calls;
  }
  it.each([
    ["another tab closes the picker and becomes current", "p-b", true, ["close", "select p-b"]],
    ["the current tab opens the picker at its left edge, 4 pixels below it", "p-a", false, ["open at 40,34"]],
    ["the current tab again closes the open picker", "p-a", true, ["close"]],
    ["without Projects the current tab does nothing", "p-a", null, []],
    ["without Projects another tab only becomes current", "p-b", null, ["select p-b"]],
  ] as const)("%s", (_, key, open, calls) => {
    expect(run(key, open)).toEqual(calls);
  });
});
