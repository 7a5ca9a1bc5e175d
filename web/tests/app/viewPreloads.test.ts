// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scheduleViewPreloads } from "../../src/app/viewPreloads";

describe("background loading of the views", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  function loads(fail = false) {
    const started: string[] = [];
    const load = (name: string) => () => {
      started.push(name);
      return fail ? Promise.reject(new Error("offline")) : Promise.resolve();
    };
    return { started, loads: { plannerViews: load("planner"), editorStack: load("stack"), projectsPicker: load("picker") } };
  }

  it("fetches the planner and board views 2,000 ms after ready, the stacked editor 2,500 ms and the Projects picker 3,000 ms after, ignoring failures", async () => {
    const { started, loads: views } = loads(true);
    scheduleViewPreloads(views);
    await vi.advanceTimersByTimeAsync(1_999);
    expect(started).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toEqual(["planner"]);
    await vi.advanceTimersByTimeAsync(499);
    expect(started).toEqual(["planner"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toEqual(["planner", "stack"]);
    await vi.advanceTimersByTimeAsync(499);
    expect(started).toEqual(["planner", "stack"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toEqual(["planner", "stack", "picker"]);
  });

  it("fetches nothing once cancelled (the frame went away)", async () => {
    const { started, loads: views } = loads();
    const cancel = scheduleViewPreloads(views);
    await vi.advanceTimersByTimeAsync(2_000);
    cancel();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(started).toEqual(["planner"]);
  });
});
