// The settings redraw for what they show of the data work, and read the
// transfer's status line from its own source.
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { IDLE_DATA_WORK, type DataWorkState } from "../../../src/app/dataWork";
import { useDataWorkWithoutTransfer } from "../../../src/app/dataWork/useDataWorkWithoutTransfer";
import { createStateCell } from "../../../src/stores/activation";
import { mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

describe("the data work as the settings draw it", () => {
  it.each<[string, Partial<DataWorkState>[], number]>([
    ["status lines only", [{ transferStatus: "Saving..." }, { transferStatus: "Finding Markdown files (1 of 1)..." }, { transferStatus: null }], 0],
    ["an export's start and end", [{ transfer: "exporting", transferStatus: "Choose where..." }, { transferStatus: "Exported." }, { transfer: null }], 0],
    ["a backup's progress and an import's question", [{ backupRunning: true }, { cancelRequested: true }, { importQuestion: "Replace?" }], 3],
  ])("%s", (_, changes, redraws) => {
    const cell = createStateCell<DataWorkState>(IDLE_DATA_WORK);
    let draws = 0;
    let last: Omit<DataWorkState, "transfer" | "transferStatus"> | null = null;
    function Probe() {
      draws += 1;
      last = useDataWorkWithoutTransfer(cell);
      return null;
    }
    mounted = mount(<Probe />);
    const before = draws;
    for (const change of changes) act(() => cell.update((state) => ({ ...state, ...change })));
    expect(draws - before).toBe(redraws);
    const { transfer: _kind, transferStatus: _status, ...rest } = cell.get();
    expect(last).toMatchObject(rest);
  });
});
