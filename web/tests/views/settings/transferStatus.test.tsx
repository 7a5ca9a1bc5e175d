// A transfer's status line redraws where it shows, never the dialog's tabs:
// every tab is drawn, hidden or not, and an export sends a line per step.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SettingsDialog } from "../../../src/views/settings";
import { mount, type Mounted } from "../../ui/dom";
import { fakeDataProps, fakeServices, statusOf } from "./fakeServices";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

/** `value` with every read of its members counted: the tabs read the settings and the tree each time they draw. */
function counted<T extends object>(value: T): { value: T; reads: () => number } {
  let reads = 0;
  const proxy = new Proxy(value, {
    get(target, key, receiver) {
      reads += 1;
      return Reflect.get(target, key, receiver) as unknown;
    },
  });
  return { value: proxy, reads: () => reads };
}

describe("the transfer's status line in the settings", () => {
  it.each<[string, "exporting" | null, string[]]>([
    ["while an export runs, in the section and the blocker", "exporting", ["#settings-panel-data .transfer-status", ".settings-blocker"]],
    ["after it ended, in the section", null, ["#settings-panel-data .transfer-status"]],
  ])("%s", async (_, transfer, shownIn) => {
    const status = statusOf("Saving the latest Markdown and settings...");
    const settings = counted<Record<string, unknown>>({ backupFolder: "/B", backupSelection: [] });
    const tree = counted<unknown[]>([]);
    const data = fakeDataProps({ transfer, transferStatus: status, fileTree: tree.value as never });
    const { services } = fakeServices();
    mounted = mount(
      <SettingsDialog settings={settings.value} onChange={vi.fn()} request={{ tab: "data", counter: 1 }} onClose={vi.fn()} services={services}
        lockedFilesSupported={false} onHomeFolderChosen={vi.fn()} {...data} />,
    );
    await flush();
    const [settingsReads, treeReads] = [settings.reads(), tree.reads()];
    expect(settingsReads).toBeGreaterThan(0);
    act(() => status.show("Checking Markdown resources (500 of 10000)..."));
    for (const place of shownIn) expect(document.querySelector(place)?.textContent).toContain("Checking Markdown resources (500 of 10000)...");
    expect([settings.reads() - settingsReads, tree.reads() - treeReads]).toEqual([0, 0]);
  });
});
