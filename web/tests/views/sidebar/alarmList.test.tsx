import { afterEach, describe, expect, it, vi } from "vitest";
import { alarmListRows } from "../../../src/model/alarms";
import { AlarmList } from "../../../src/views/sidebar/alarmList";
import { click, mount, type Mounted } from "../../ui/dom";

const NOW = new Date(2026, 2, 13, 10, 0).getTime();
const ALARMS = {
  "/lib/Weekly plan.md": { at: new Date(2026, 2, 14, 9, 0).getTime() },
  "/lib/Call Anna.md": { at: new Date(2026, 2, 13, 15, 0).getTime() },
  "/lib/Taxes/plan 2027.md": { at: new Date(2027, 0, 5, 9, 0).getTime() },
};

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

describe("alarm list", () => {
  it.each([
    ["", ["Call Anna.md", "Weekly plan.md", "plan 2027.md"]],
    ["PLAN", ["Weekly plan.md", "plan 2027.md"]],
    // Only the file name counts, not its folder.
    ["taxes", []],
  ])("lists by time, narrowed by %j on the name", (query, names) => {
    expect(alarmListRows(ALARMS, query).map((row) => row.name)).toEqual(names);
  });

  it("shows each alarm's time, opens its document and says why it is empty", () => {
    const onOpen = vi.fn();
    const draw = (alarms: Record<string, { at: number }>, query: string) => {
      mounted?.unmount();
      mounted = mount(<AlarmList alarms={alarms} query={query} now={NOW} activeFile={null} onOpen={onOpen} />);
      return mounted.host;
    };
    const host = draw(ALARMS, "");
    expect(host.querySelector("h3")!.textContent).toBe("Alarms");
    const rows = [...host.querySelectorAll("button")];
    expect(rows[0]!.querySelector(".sidebar-alarm__time")!.textContent).toMatch(/13.*3:00/);
    expect(rows[2]!.querySelector(".sidebar-alarm__time")!.textContent).toMatch(/2027/);
    click(rows[1]!);
    expect(onOpen).toHaveBeenCalledWith("/lib/Weekly plan.md");
    expect(draw({}, "").querySelector(".sidebar-empty")!.textContent).toBe("No alarms set");
    expect(draw(ALARMS, "nothing").querySelector(".sidebar-empty")!.textContent).toBe("No alarms match");
  });
});
