// The alarm and snooze submenus' own time entries: the typed time with its
// live preview, the calendar panel and the snooze's date and time.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TIME_TEXT_HELP } from "../../../src/model/alarms";
import { LibraryContextMenu, type MenuActions } from "../../../src/views/contextMenus";
import { MenuEntries, type EntryRunner } from "../../../src/views/contextMenus/MenuEntries";
import { alarmMenu, snoozeMenu } from "../../../src/views/contextMenus/sharedEntries";
import type { MenuEntry } from "../../../src/views/contextMenus/entries";
import { click, key, mount, type Mounted } from "../../ui/dom";
import { facts } from "./fixtures";

// Friday 2026-03-13 10:20.
const NOW = new Date(2026, 2, 13, 10, 20).getTime();
let mounted: Mounted | undefined;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

function draw(entry: MenuEntry) {
  const runner = { choose: vi.fn<EntryRunner["choose"]>(), filter: vi.fn<EntryRunner["filter"]>() };
  const inner = entry.kind === "submenu" ? entry.entries : [entry];
  mounted = mount(<MenuEntries entries={inner} runner={runner} />);
  return runner;
}

function type(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const input = (label: string) => document.querySelector<HTMLInputElement>(`input[aria-label='${label}']`)!;
const buttonNamed = (text: string) => [...document.querySelectorAll<HTMLButtonElement>("button")].find((button) => button.textContent === text)!;
const now = facts({ now: NOW });

describe("typed time", () => {
  it("previews the time while the text parses and sends it on Enter; otherwise it helps and sends nothing", () => {
    const runner = draw(alarmMenu(["/a.md"], now));
    const field = input("Alarm until");
    const preview = field.parentElement!.querySelector<HTMLButtonElement>(".context-menu-time-preview")!;
    expect(preview.textContent).toBe(TIME_TEXT_HELP);
    expect(preview.disabled).toBe(true);

    type(field, "someday");
    key(field, "Enter");
    expect(runner.choose).not.toHaveBeenCalled();

    type(field, "fri 3pm");
    expect(preview.disabled).toBe(false);
    expect(preview.textContent).toMatch(/20.*3:00.*↵$/);
    key(field, "Enter");
    expect(runner.choose).toHaveBeenCalledWith({ command: "setAlarmFromText", args: [["/a.md"]] }, false, "fri 3pm");

    type(field, " in 2 days ");
    click(preview);
    expect(runner.choose).toHaveBeenLastCalledWith({ command: "setAlarmFromText", args: [["/a.md"]] }, false, "in 2 days");
  });

  it("lets Escape leave the field without closing the menu", () => {
    const onClose = vi.fn();
    mounted = mount(<LibraryContextMenu target={{ kind: "file", path: "/lib/a.md" }} point={{ x: 10, y: 10 }} facts={now} actions={{} as MenuActions} onClose={onClose} />);
    const opener = [...document.querySelectorAll<HTMLElement>(".context-menu-item")].find((item) => item.textContent?.includes("Set alarm"))!;
    click(opener);
    const field = input("Alarm until");
    field.focus();
    const escape = key(field, "Escape");
    expect(escape.defaultPrevented).toBe(true);
    expect(document.activeElement).not.toBe(field);
    expect(onClose).not.toHaveBeenCalled();
    key(document.activeElement!, "Escape");
    expect(onClose).toHaveBeenCalled();
  });
});

describe("calendar panel", () => {
  it("chooses a day and one of its times, never a past one", () => {
    const runner = draw(alarmMenu(["/a.md", "/b.md"], now));
    const panel = document.querySelector("[aria-label='Alarm calendar']")!;
    expect(panel.querySelector<HTMLButtonElement>("[aria-label='Previous month']")!.disabled).toBe(true);
    const days = [...panel.querySelectorAll<HTMLButtonElement>(".alarm-calendar-day")];
    expect(days.find((day) => day.classList.contains("today"))!.textContent).toBe("13");
    expect(days.find((day) => day.textContent === "12" && !day.classList.contains("outside"))!.disabled).toBe(true);
    const times = () => [...panel.querySelectorAll<HTMLButtonElement>(".alarm-calendar-time")];
    expect(times()).toHaveLength(96);
    expect(times().filter((time) => time.disabled)).toHaveLength(42);

    click(days.find((day) => day.textContent === "20" && !day.classList.contains("outside"))!);
    expect(times().some((time) => time.disabled)).toBe(false);
    click(times()[36]!);
    expect(runner.choose).toHaveBeenCalledWith({ command: "setAlarmAt", args: [["/a.md", "/b.md"], new Date(2026, 2, 20, 9, 0).getTime()] }, false);
  });

  it("pages to the next month and back to this one only", () => {
    draw(alarmMenu(["/a.md"], now));
    const panel = document.querySelector("[aria-label='Alarm calendar']")!;
    click(panel.querySelector("[aria-label='Next month']")!);
    const back = panel.querySelector<HTMLButtonElement>("[aria-label='Previous month']")!;
    expect(back.disabled).toBe(false);
    expect([...panel.querySelectorAll(".alarm-calendar-day:not(.outside)")].map((day) => day.textContent)).toHaveLength(30);
    click(back);
    expect(back.disabled).toBe(true);
  });
});

describe("snooze date and time", () => {
  it("sets today at 9:00 only while that is ahead, and any later day at the time chosen", () => {
    const runner = draw(snoozeMenu(["/a.md"], now));
    expect(input("Date").min).toBe("2026-03-13");
    expect(input("Time").value).toBe("09:00");
    expect(buttonNamed("Set").disabled).toBe(true);
    type(input("Date"), "2026-03-16");
    type(input("Time"), "07:30");
    click(buttonNamed("Set"));
    expect(runner.choose).toHaveBeenCalledWith({ command: "snoozeUntil", args: [["/a.md"], new Date(2026, 2, 16, 7, 30).getTime()] }, false);
    type(input("Date"), "2026-03-12");
    expect(buttonNamed("Set").disabled).toBe(true);
  });
});
