// A transfer's status line redraws where it shows, never the dialog's tabs:
// every tab is drawn, hidden or not, and an export sends a line per step.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

// Every component drawn, counted by name; installed before react-dom loads.
const drawn = await vi.hoisted(async () => (await import("../../app/componentRenders")).installComponentRenders());
const { SettingsDialog } = await import("../../../src/views/settings");
const { mount } = await import("../../ui/dom");
const { fakeDataProps, fakeServices, statusOf } = await import("./fakeServices");

let unmount: (() => void) | undefined;
afterEach(() => {
  unmount?.();
  unmount = undefined;
});

const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

describe("the transfer's status line in the settings", () => {
  it.each<[string, "exporting" | null, string[]]>([
    ["while an export runs, in the section and the blocker", "exporting", ["#settings-panel-data .transfer-status", ".settings-blocker"]],
    ["after it ended, in the section", null, ["#settings-panel-data .transfer-status"]],
  ])("%s", async (_, transfer, shownIn) => {
    const status = statusOf("Saving the latest Markdown and settings...");
    const data = fakeDataProps({ transfer, transferStatus: status });
    const { services } = fakeServices();
    unmount = mount(
      <SettingsDialog settings={{}} onChange={vi.fn()} request={{ tab: "data", counter: 1 }} onClose={vi.fn()} services={services}
        lockedFilesSupported={false} onHomeFolderChosen={vi.fn()} {...data} />,
    ).unmount;
    await flush();
    drawn.start();
    act(() => status.show("Checking Markdown resources (500 of 10000)..."));
    const counts = drawn.stop();
    for (const place of shownIn) expect(document.querySelector(place)?.textContent).toContain("Checking Markdown resources (500 of 10000)...");
    const tabs = ["SettingsDialog", "DataTab", "BackupSection", "GeneralTab"];
    expect(Object.fromEntries(tabs.map((name) => [name, counts.get(name) ?? 0]))).toEqual(Object.fromEntries(tabs.map((name) => [name, 0])));
    expect(counts.get("TransferSection")).toBe(1);
  });
});
