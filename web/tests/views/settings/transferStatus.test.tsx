// A transfer's status line redraws where it shows, never the dialog's tabs:
// every tab is drawn, hidden or not, and an export sends a line per step.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SettingsDialog } from "../../../src/views/settings";
import { mount, type Mounted, settle } from "../../ui/dom";
import { countComponentRenders } from "../../app/componentRenders";
import { fakeDataProps, fakeServices, statusOf } from "./fakeServices";

// Every component drawn, counted by name.
const drawn = countComponentRenders();
const TABS = ["SettingsPanels", "GeneralTab", "AppearanceTab", "ShortcutsEditor", "VoiceTab", "DataTab", "BackupSection", "ResourceArchivesSection", "CloudTab", "CalendarTab", "SocialsTab", "LicenseTab"];

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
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
    await settle();
    const [settingsReads, treeReads] = [settings.reads(), tree.reads()];
    expect(settingsReads).toBeGreaterThan(0);
    act(() => status.show("Checking Markdown resources (500 of 10000)..."));
    for (const place of shownIn) expect(document.querySelector(place)?.textContent).toContain("Checking Markdown resources (500 of 10000)...");
    expect([settings.reads() - settingsReads, tree.reads() - treeReads]).toEqual([0, 0]);
  });

  // The dialog is busy and inert while a transfer runs, and the section names it; no tab draws again for it.
  it.each<[string, ("exporting" | "inspecting" | null)[], { busy: boolean; exportButton: string }]>([
    ["an export starts", ["exporting"], { busy: true, exportButton: "Exporting..." }],
    ["an export starts and ends", ["exporting", null], { busy: false, exportButton: "Export Everything" }],
    ["an archive is inspected", ["inspecting"], { busy: true, exportButton: "Export Everything" }],
  ])("when %s, only the busy parts and the transfer section redraw", async (_, kinds, expected) => {
    const kind = statusOf<"exporting" | "inspecting" | null>(null);
    const settings = counted<Record<string, unknown>>({ backupFolder: "/B", backupSelection: ["/L/a.md"] });
    const tree = counted<unknown[]>([{ type: "file", path: "/L/a.md", name: "a.md" }]);
    const data = fakeDataProps({ transfer: kind, fileTree: tree.value as never });
    const { services } = fakeServices();
    mounted = mount(
      <SettingsDialog settings={settings.value} onChange={vi.fn()} request={{ tab: "data", counter: 1 }} onClose={vi.fn()} services={services}
        lockedFilesSupported={false} onHomeFolderChosen={vi.fn()} {...data} />,
    );
    await settle();
    const treeReads = tree.reads();
    drawn.start();
    for (const next of kinds) act(() => kind.show(next));
    const counts = drawn.stop();
    const exportButton = [...document.querySelectorAll("#settings-panel-data button")].find((b) => /^Export/.test(b.textContent ?? ""));
    expect({
      inert: document.querySelector(".settings-body")?.hasAttribute("inert"),
      blocker: document.querySelector(".settings-blocker") !== null,
      backUpNow: document.querySelector(".backup-hint")?.textContent ?? null,
      exportButton: exportButton?.textContent,
    }).toEqual({
      inert: expected.busy,
      blocker: expected.busy,
      backUpNow: expected.busy ? "Backups can start once Velmar has finished loading or changing your library." : null,
      exportButton: expected.exportButton,
    });
    expect(TABS.filter((name) => counts.has(name))).toEqual([]);
    expect([counts.get("TransferSection"), counts.get("BackupActions")]).toEqual([kinds.length, kinds.length]);
    expect(tree.reads() - treeReads).toBe(0);
  });

  // The window takes the focus from an element that goes inert; the test
  // does that by hand, as the test's document has no inertness of its own.
  it("gives the focus back to the control that started a transfer once it ends, so that Escape reaches the dialog", async () => {
    const kind = statusOf<"exporting" | null>(null);
    const onClose = vi.fn();
    const { services } = fakeServices();
    mounted = mount(
      <SettingsDialog settings={{}} onChange={vi.fn()} request={{ tab: "data", counter: 1 }} onClose={onClose} services={services}
        lockedFilesSupported={false} onHomeFolderChosen={vi.fn()} {...fakeDataProps({ transfer: kind })} />,
    );
    await settle();
    const exportButton = [...document.querySelectorAll<HTMLButtonElement>("#settings-panel-data button")].find((b) => b.textContent === "Export Everything")!;
    exportButton.focus();
    exportButton.blur();
    act(() => kind.show("exporting"));
    expect(document.activeElement).toBe(document.body);
    act(() => kind.show(null));
    expect(document.activeElement).toBe(exportButton);
    act(() => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
