// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { createStateCell } from "../../../src/stores/activation";
import { AlarmStore } from "../../../src/stores/alarms";
import { call, runCall, textCall } from "../../../src/views/contextMenus/actions";
import { createMenuActions, TIME_TEXT_HELP } from "../../../src/views/contextMenus/defaultActions";
import { alarmMenu, snoozeMenu } from "../../../src/views/contextMenus/sharedEntries";
import { facts, outline } from "./fixtures";

describe("alarm and snooze entries", () => {
  it("offers a change, the shared time and removal once the files have one alarm time", () => {
    const at = new Date(2026, 2, 20, 15, 0).getTime();
    const entry = alarmMenu(["/a.md", "/b.md"], facts({ alarmFiles: ["/a.md", "/b.md"], alarmTimes: { "/a.md": at, "/b.md": at }, alarmSound: "bell" }));
    expect(entry.kind === "submenu" && entry.hint).toMatch(/20/);
    expect(outline([entry])).toEqual([
      {
        "Change alarm": [
          "[Custom time…]", "Alarm calendar", "In 5 minutes", "In 15 minutes", "In 1 hour", "Tomorrow morning", "—",
          { Sound: ["Chime", "✓ Bell", "Beep", "Digital", "Marimba", "Soft"] },
          "Remove alarm",
        ],
      },
    ]);
    const differing = alarmMenu(["/a.md", "/b.md"], facts({ alarmFiles: ["/a.md"], alarmTimes: { "/a.md": at } }));
    expect(differing.kind === "submenu" && differing.hint).toBeUndefined();
  });

  it("snoozes with the presets of the moment and a typed time", () => {
    expect(outline([snoozeMenu(["/a.md"], facts())])).toEqual([
      { Snooze: ["Later today", "This evening", "Tomorrow", "This weekend", "Next week", "In a month", "—", "[Custom: fri 3pm, in 2 days…]", "Snooze until date"] },
    ]);
  });
});

describe("alarm and snooze commands", () => {
  function setup() {
    const state = createStateCell<Record<string, unknown>>({ inboxSnoozes: { "/old.md": 5 } });
    const history = { record: vi.fn() };
    const showError = vi.fn();
    const store = new AlarmStore();
    const audio = { unlockAudio: vi.fn(), playSound: vi.fn() };
    const actions = createMenuActions({ native: {} as never, writeClipboard: async () => {}, state, history, showError, alarms: { store, ...audio } });
    return { state, history, showError, store, audio, actions };
  }

  it("sets an alarm from a typed time after unlocking the page's audio", async () => {
    const { actions, store, audio, showError } = setup();
    await runCall(actions, textCall("setAlarmFromText", ["/a.md"]), "in 1 minute");
    expect(showError).not.toHaveBeenCalled();
    expect(audio.unlockAudio).toHaveBeenCalled();
    expect(store.alarmOf("/a.md")!.at).toBeGreaterThan(Date.now());
    await runCall(actions, textCall("setAlarmFromText", ["/b.md"]), "someday");
    expect(showError).toHaveBeenCalledWith(TIME_TEXT_HELP);
    expect(store.alarmOf("/b.md")).toBeUndefined();
    await runCall(actions, call("setAlarmSound", "marimba"));
    expect(audio.playSound).toHaveBeenCalledWith("marimba");
    expect(store.fileAlarms().sound).toBe("marimba");
    await runCall(actions, call("removeAlarm", ["/a.md"]));
    expect(store.alarmOf("/a.md")).toBeUndefined();
  });

  it("snoozes and unsnoozes Inbox files as undoable edits", async () => {
    const { actions, state, history } = setup();
    await runCall(actions, call("snoozeUntil", ["/a.md", "/b.md"], 1_000));
    expect(state.get().inboxSnoozes).toEqual({ "/old.md": 5, "/a.md": 1_000, "/b.md": 1_000 });
    expect(history.record).toHaveBeenCalledWith(
      { type: "inboxSnoozes", snapshot: { "/old.md": 5 }, next: state.get().inboxSnoozes },
      expect.stringMatching(/^Snoozed 2 files until .+/),
    );
    await runCall(actions, call("snoozeUntil", ["/c.md"], 2_000));
    expect(history.record).toHaveBeenLastCalledWith(expect.anything(), expect.stringMatching(/^Snoozed until .+/));
    state.update((record) => ({ ...record, inboxOrder: ["/x.md", "/old.md"] }));
    await runCall(actions, call("unsnooze", ["/a.md", "/old.md"]));
    expect(state.get().inboxSnoozes).toEqual({ "/b.md": 1_000, "/c.md": 2_000 });
    expect(history.record).toHaveBeenLastCalledWith(expect.anything(), "Unsnoozed 2 files");
    // Woken documents come first in the Inbox.
    expect(state.get().inboxOrder).toEqual(["/a.md", "/old.md", "/x.md"]);
  });
});
