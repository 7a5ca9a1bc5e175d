// @vitest-environment node
import { describe, expect, it } from "vitest";
import { escapeOutcome, switchedMode, type EscapeContext, type ModeHistory } from "../../../src/app/navigation";
import type { AppMode } from "../../../src/app/window";

// Presses Escape `times` times from `start`, applying each outcome as the frame does.
function pressEscape(start: AppMode, times: number, context: Omit<EscapeContext, "history">, lastNonDefault: AppMode | null = null): AppMode[] {
  let history: ModeHistory = { mode: start, previous: null, lastNonDefault };
  const seen: AppMode[] = [];
  for (let i = 0; i < times; i += 1) {
    const outcome = escapeOutcome({ ...context, history });
    if (outcome && "mode" in outcome) history = switchedMode(history, outcome.mode, context.defaultView);
    seen.push(history.mode);
  }
  return seen;
}

const all = () => true;
const cycle = { defaultView: "editor" as AppMode, escapeMode: "cycle" as const, browserSplit: false, shown: all, chatCentred: true };

describe("the Escape cycle", () => {
  it.each<[string, (mode: AppMode) => boolean, AppMode, AppMode[]]>([
    ["every button shown", all, "editor", ["planner", "board", "browser", "creator", "chat", "editor"]],
    ["only the Editor and Browser buttons", (mode) => mode === "browser", "editor", ["browser", "editor", "browser"]],
    ["no button but the Editor's: nothing moves", () => false, "editor", ["editor", "editor"]],
    ["from a mode whose button is hidden, to the editor", (mode) => mode === "planner", "board", ["editor", "planner", "editor"]],
  ])("%s", (_name, shown, start, expected) => {
    expect(pressEscape(start, expected.length, { ...cycle, shown })).toEqual(expected);
  });

  it("leaves out a chat docked at a side", () => {
    expect(pressEscape("creator", 2, { ...cycle, chatCentred: false })).toEqual(["editor", "planner"]);
  });
});

describe("Escape toggling the default view", () => {
  const toggle = { ...cycle, escapeMode: "toggle-default" as const };

  it("goes from the board to the default planner and back to the board", () => {
    expect(pressEscape("board", 3, { ...toggle, defaultView: "planner" })).toEqual(["planner", "board", "planner"]);
  });

  it("does nothing in the default view before any other mode was shown", () => {
    expect(escapeOutcome({ ...toggle, history: { mode: "editor", previous: null, lastNonDefault: null } })).toBeNull();
  });

  it("closes the browser split first when the editor is the default", () => {
    expect(escapeOutcome({ ...toggle, browserSplit: true, history: { mode: "editor", previous: "board", lastNonDefault: "board" } })).toEqual({ closeSplitOnly: true });
  });

  it("closes the split when going from the browser to the editor", () => {
    expect(escapeOutcome({ ...toggle, history: { mode: "browser", previous: null, lastNonDefault: "browser" } })).toEqual({ mode: "editor", closeSplit: true });
  });
});

describe("switching modes", () => {
  it("remembers the previous mode and the last mode other than the default", () => {
    let history: ModeHistory = { mode: "editor", previous: null, lastNonDefault: null };
    history = switchedMode(history, "board", "editor");
    history = switchedMode(history, "editor", "editor");
    expect(history).toEqual({ mode: "editor", previous: "board", lastNonDefault: "board" });
    expect(switchedMode(history, "editor", "editor")).toBe(history);
  });
});
