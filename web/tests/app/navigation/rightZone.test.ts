import { afterEach, describe, expect, it } from "vitest";
import { Navigation, type NavigationFrame } from "../../../src/app/navigation";
import { createStateCell } from "../../../src/stores/activation";

/** The side panel as the page draws it: notes and resources, one of them selected. */
function drawPanel(selected: string | null) {
  const item = (id: string, kind: string) =>
    `<li data-right-item-id="${id}" data-right-item-kind="${kind}"${id === selected ? ' aria-current="true"' : ""}></li>`;
  document.body.innerHTML = `<div class="side-panel"><ul>${item("n1", "notes")}${item("n2", "notes")}</ul><ul>${item("r1", "resources")}${item("r2", "resources")}${item("r3", "resources")}</ul></div>`;
}

function rightZone(tab = "resources", settings: Record<string, unknown> = {}) {
  const calls: string[] = [];
  const frame = {
    settings: () => ({ rightPanelTab: tab, ...settings }),
    updateSettings: (patch: { rightPanelTab?: string }) => void calls.push(`tab:${patch.rightPanelTab}`),
    visit: () => undefined,
    documents: { state: createStateCell({ activeFile: null }) },
    history: {},
    notices: { dismissErrorToast: () => false },
    inRepair: () => false,
    newFile: () => undefined,
    openSettings: () => undefined,
    rightPanel: {
      select: (id: string | null) => calls.push(`select:${id}`),
      activate: (id: string) => (calls.push(`open:${id}`), id !== "n2"),
    },
  } as unknown as NavigationFrame;
  const navigation = new Navigation(frame);
  navigation.zone.update(() => ({ zone: "right", pulse: null }));
  return { navigation, calls };
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("arrow keys and Enter in the right panel", () => {
  it.each([
    ["Down from a selected resource: the next resource", "r1", "ArrowDown", "select:r2"],
    ["Up stays among notes", "n2", "ArrowUp", "select:n1"],
    ["Down at the last note stays on it", "n2", "ArrowDown", "select:n2"],
    ["with none selected, Down takes the current tab's first", null, "ArrowDown", "select:r1"],
    ["with none selected, Up takes the current tab's last", null, "ArrowUp", "select:r3"],
    ["Enter opens the selected item", "r2", "Enter", "open:r2"],
  ] as const)("%s", (_what, selected, key, expected) => {
    drawPanel(selected);
    const { navigation, calls } = rightZone();
    expect(navigation.zoneKey(key)).toBe(true);
    expect(calls).toEqual([expected]);
  });

  it("Enter with nothing selected, or an item that cannot open, is left to the next rule", () => {
    drawPanel(null);
    expect(rightZone().navigation.zoneKey("Enter")).toBe(false);
    drawPanel("n2");
    const { navigation, calls } = rightZone();
    expect(navigation.zoneKey("Enter")).toBe(false);
    expect(calls).toEqual(["open:n2"]);
  });

  it.each([
    ["Right from the last tab wraps to the first", "resources", "ArrowRight", "tab:notes"],
    ["Left from the first tab wraps to the last", "notes", "ArrowLeft", "tab:resources"],
  ] as const)("%s and clears the item selection", (_what, tab, key, expected) => {
    drawPanel("r2");
    const { navigation, calls } = rightZone(tab);
    expect(navigation.zoneKey(key)).toBe(true);
    expect(calls).toEqual([expected, "select:null"]);
  });

  describe("with Projects selected, only the tools they use", () => {
    const projects = [
      { id: "p1", name: "One", hiddenRightPanelTabs: ["tasks", "socials"] },
      { id: "p2", name: "Two", hiddenRightPanelTabs: ["notes", "tasks", "socials"] },
    ];
    it.each([
      ["Right from notes skips the tasks the Project does not use", ["p1"], "notes", "ArrowRight", "tab:resources"],
      ["Left from resources skips them too", ["p1"], "resources", "ArrowLeft", "tab:notes"],
      ["a tab any selected Project uses is kept", ["p1", "p2"], "resources", "ArrowRight", "tab:notes"],
      ["one tool: the keys stay on it", ["p2"], "resources", "ArrowRight", "tab:resources"],
      ["from a tab no longer shown, the first shown one", ["p2"], "tasks", "ArrowLeft", "tab:resources"],
      ["no selected Project: the whole order", [], "notes", "ArrowRight", "tab:tasks"],
    ] as const)("%s", (_what, active, tab, key, expected) => {
      drawPanel(null);
      const { navigation, calls } = rightZone(tab, { projects, activeProjectIds: active, rightTabOrder: ["notes", "tasks", "resources", "socials"] });
      expect(navigation.zoneKey(key)).toBe(true);
      expect(calls[0]).toBe(expected);
    });
  });

  it("does nothing with an empty panel", () => {
    document.body.innerHTML = `<div class="side-panel"></div>`;
    const { navigation, calls } = rightZone("notes");
    expect(navigation.zoneKey("ArrowDown")).toBe(false);
    expect(calls).toEqual([]);
  });
});

describe("the Escape action with the AI chat open", () => {
  /** Navigation in the editor mode with the AI chat open; the modes it switches to are kept. */
  function withOpenChat() {
    const modes: string[] = [];
    const frame = {
      settings: () => ({ appMode: "editor" }),
      updateSettings: (patch: { appMode?: string }) => patch.appMode && modes.push(patch.appMode),
      visit: () => undefined,
    } as unknown as NavigationFrame;
    const navigation = new Navigation(frame);
    let open = true;
    navigation.plugAiChat({ isOpen: () => open, open: () => void (open = true), close: () => void (open = false) });
    return { navigation, modes, isOpen: () => open };
  }

  it("closes the chat and leaves the mode as it is; once closed, Escape switches modes again", () => {
    const { navigation, modes, isOpen } = withOpenChat();
    navigation.escape();
    expect([isOpen(), modes]).toEqual([false, []]);
    navigation.escape();
    expect(modes).toEqual(["planner"]);
  });

  it.each([
    ["an approval the AI asks for", `<div class="ai-chat-panel"><ul class="ai-chat-approvals"><li class="ai-chat-approval"></li></ul></div>`],
    ["a dialog", `<div role="dialog" aria-modal="true"></div>`],
  ])("does nothing while %s is shown", (_what, page) => {
    document.body.innerHTML = page;
    const { navigation, modes, isOpen } = withOpenChat();
    navigation.escape();
    expect([isOpen(), modes]).toEqual([true, []]);
  });
});
