import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { errorToastDurationMs, NoticeCenter } from "../../../src/stores/notices";
import { Notices } from "../../../src/ui";
import { fire, mount } from "../../ui/dom";

const words = (count: number) => Array.from({ length: count }, (_, index) => `word${index}`).join(" ");

let center: NoticeCenter<string>;
beforeEach(() => {
  vi.useFakeTimers();
  center = new NoticeCenter<string>();
});
afterEach(() => vi.useRealTimers());

const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("error toast duration", () => {
  it.each([
    [2, 4_200],
    [10, 4_500],
    [30, 9_500],
    [60, 12_000],
  ])("a message of %i words stays %i ms", (count, ms) => {
    expect(errorToastDurationMs(words(count))).toBe(ms);
  });

  it.each([
    [2, 4_200],
    [30, 9_500],
    [60, 12_000],
  ])("the toast for %i words starts leaving after %i ms and is gone 250 ms later", (count, ms) => {
    center.showErrorToast(words(count));
    vi.advanceTimersByTime(ms - 1);
    expect(center.getState().errorToast?.exiting).toBe(false);
    vi.advanceTimersByTime(1);
    expect(center.getState().errorToast?.exiting).toBe(true);
    vi.advanceTimersByTime(250);
    expect(center.getState().errorToast).toBeNull();
  });
});

describe("error toast", () => {
  it("stops while hovered and restarts with 2,000 ms when left", () => {
    center.showErrorToast("Couldn't save.");
    center.errorToastHovered(true);
    vi.advanceTimersByTime(60_000);
    expect(center.getState().errorToast?.exiting).toBe(false);
    center.errorToastHovered(false);
    vi.advanceTimersByTime(1_999);
    expect(center.getState().errorToast?.exiting).toBe(false);
    vi.advanceTimersByTime(1);
    expect(center.getState().errorToast?.exiting).toBe(true);
  });

  it("replaces an older message, and dismissing tells whether a toast was visible", () => {
    center.showErrorToast("First.");
    vi.advanceTimersByTime(4_000);
    center.showErrorToast("Second.");
    vi.advanceTimersByTime(4_000);
    expect(center.getState().errorToast).toMatchObject({ message: "Second.", exiting: false });
    expect(center.dismissErrorToast()).toBe(true);
    expect(center.dismissErrorToast()).toBe(false);
    vi.advanceTimersByTime(250);
    expect(center.getState().errorToast).toBeNull();
    expect(center.dismissErrorToast()).toBe(false);
  });
});

describe("a finished action's toast", () => {
  it("takes the error toast's place and timing, marked so that it is not drawn as an error", () => {
    const view = mount(<Notices center={center} />);
    act(() => center.showErrorToast("Couldn't save."));
    expect(view.host.querySelector("button.error-toast")?.classList.contains("error-toast--done")).toBe(false);
    act(() => center.showDoneToast("Kept the Velmar version."));
    const toast = view.host.querySelector<HTMLButtonElement>("button.undo-toast.error-toast")!;
    expect([toast.textContent, toast.classList.contains("error-toast--done")]).toEqual(["Kept the Velmar version.", true]);
    advance(4_200);
    expect(center.getState().errorToast?.exiting).toBe(true);
  });
});

describe("undo toast", () => {
  it("stays 5,600 ms, then leaves over 900 ms; a new one restarts the timers", () => {
    center.showUndoToast("Moved file to another folder", "entry-1");
    vi.advanceTimersByTime(5_000);
    center.showUndoToast("Moved file into the Project", "entry-2");
    vi.advanceTimersByTime(5_599);
    expect(center.getState().undoToast).toMatchObject({ entry: "entry-2", exiting: false });
    vi.advanceTimersByTime(1);
    expect(center.getState().undoToast?.exiting).toBe(true);
    vi.advanceTimersByTime(900);
    expect(center.getState().undoToast).toBeNull();
  });

  it("undoes its entry when pressed, but not while leaving", () => {
    const pressed: string[] = [];
    center.onUndoPressed = (entry) => pressed.push(entry);
    center.showUndoToast("Moved", "entry-1");
    center.pressUndoToast();
    vi.advanceTimersByTime(5_600);
    center.pressUndoToast();
    expect(pressed).toEqual(["entry-1"]);
  });
});

describe("notice components", () => {
  it("marks the notices busy while an undo runs", () => {
    const view = mount(<Notices center={center} busy />);
    expect(view.host.querySelector(".notices")?.getAttribute("aria-busy")).toBe("true");
    view.unmount();
  });

  it("draws both toasts with their classes and titles and reacts to presses and hover", () => {
    const pressed: string[] = [];
    center.onUndoPressed = (entry) => pressed.push(entry);
    const view = mount(<Notices center={center} />);
    act(() => {
      center.showUndoToast("Moved file to another folder", "entry-1");
      center.showErrorToast("Couldn't move the file.");
    });
    const undo = view.host.querySelector<HTMLButtonElement>("button.undo-toast:not(.error-toast)")!;
    expect([undo.title, undo.textContent, undo.querySelector(".undo-toast-action")?.textContent]).toEqual(["Undo", "Moved file to another folderUndo", "Undo"]);
    act(() => undo.click());
    expect(pressed).toEqual(["entry-1"]);

    const error = view.host.querySelector<HTMLButtonElement>("button.undo-toast.error-toast")!;
    expect([error.title, error.textContent]).toEqual(["Dismiss", "Couldn't move the file."]);
    fire(error, new MouseEvent("mouseover", { bubbles: true }));
    advance(20_000);
    expect(error.classList.contains("exiting")).toBe(false);
    act(() => error.click());
    expect(error.classList.contains("exiting")).toBe(true);
    advance(250);
    expect(view.host.querySelector(".error-toast")).toBeNull();
    view.unmount();
  });
});
