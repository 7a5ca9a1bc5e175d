// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { NOTE_AUTOSAVE_MS, NoteDraftSaver } from "../../../src/views/sidePanel";
import { FakeClock } from "./fakeClock";

describe("connected-note autosave", () => {
  it("saves the last draft once typing has paused for 400 ms", () => {
    const clock = new FakeClock();
    const save = vi.fn();
    const saver = new NoteDraftSaver(save, clock);
    saver.type("a");
    clock.advance(300);
    saver.type("ab");
    clock.advance(NOTE_AUTOSAVE_MS - 1);
    expect(save).not.toHaveBeenCalled();
    clock.advance(1);
    expect(save.mock.calls).toEqual([["ab"]]);
    expect(saver.pending).toBe(false);
    clock.advance(10_000);
    expect(save).toHaveBeenCalledTimes(1);
  });

  it("saves at once on flush and then has nothing left to save", () => {
    const clock = new FakeClock();
    const save = vi.fn();
    const saver = new NoteDraftSaver(save, clock);
    saver.flush();
    expect(save).not.toHaveBeenCalled();
    saver.type("draft");
    saver.flush();
    expect(save.mock.calls).toEqual([["draft"]]);
    expect(clock.pending).toBe(0);
    clock.advance(NOTE_AUTOSAVE_MS);
    expect(save).toHaveBeenCalledTimes(1);
  });

  it("saves an emptied draft too: clearing the text is a change", () => {
    const clock = new FakeClock();
    const save = vi.fn();
    const saver = new NoteDraftSaver(save, clock);
    saver.type("");
    clock.advance(NOTE_AUTOSAVE_MS);
    expect(save.mock.calls).toEqual([[""]]);
  });
});
