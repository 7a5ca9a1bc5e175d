import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ResourceArchivesSection } from "../../../src/views/settings/ResourceArchivesSection";
import { BackupSection } from "../../../src/views/settings/BackupSection";
import { LockedFilesSection, newPinProblem } from "../../../src/views/settings/LockedFilesSection";
import { click, key, mount, type Mounted } from "../../ui/dom";
import { ModalDialog } from "../../../src/ui";
import { fakeDataProps } from "./fakeServices";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const flush = () => act(async () => {
  for (let i = 0; i < 8; i++) await Promise.resolve();
});
const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;
const entry = (doc: string, bytes: number) => ({
  documentPath: `/L/${doc}.md`, folder: `/L/${doc}`, archiveBytes: bytes, archives: [{ path: `/L/${doc}/Archive/${doc}.zip`, name: `${doc}.zip`, bytes }],
});

describe("resource archives", () => {
  it("deletes document by document, stops at the first failure with its message, and measures again", async () => {
    const { data } = fakeDataProps();
    const services = data.services;
    services.archiveInventory = vi.fn(async () => [entry("Small", 10), entry("Big", 300), entry("Mid", 200)]);
    services.deleteArchives = vi.fn(async (document: string) => {
      if (document === "/L/Mid.md") throw new Error("The archive is in use.");
      return null;
    });
    const folders = new Map([["/L/Small.md", "/L/Small"], ["/L/Big.md", "/L/Big"], ["/L/Mid.md", "/L/Mid"]]);
    mounted = mount(<ResourceArchivesSection active folders={folders} services={services} />);
    await flush();
    expect([...document.querySelectorAll(".backup-name")].map((e) => e.textContent)).toEqual(["Big", "Mid", "Small"]);
    expect(document.body.textContent).toContain("3 archives in 3 folders · 510 B");
    act(() => click(document.querySelector('[aria-label="Select all archives"]')!));
    act(() => click(button("Delete Selected")));
    expect(document.body.textContent).toContain("Permanently deletes 510 B. This can't be undone.");
    await act(async () => click(button("Delete 3 archives")));
    await flush();
    expect(vi.mocked(services.deleteArchives).mock.calls.map(([doc]) => doc)).toEqual(["/L/Big.md", "/L/Mid.md"]);
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("The archive is in use.");
    expect(services.archiveInventory).toHaveBeenCalledTimes(2);
  });

  it("Escape on the focused confirmation closes the confirmation, not the dialog around it", async () => {
    const { data } = fakeDataProps();
    data.services.archiveInventory = vi.fn(async () => [entry("Plan", 10)]);
    const closeDialog = vi.fn();
    mounted = mount(
      <ModalDialog onRequestClose={closeDialog}>
        <ResourceArchivesSection active folders={new Map([["/L/Plan.md", "/L/Plan"]])} services={data.services} />
      </ModalDialog>,
    );
    await flush();
    act(() => click(document.querySelector('[aria-label="Select all archives"]')!));
    act(() => click(button("Delete Selected")));
    expect(document.activeElement).toBe(button("Delete 1 archive"));
    act(() => void key(document.activeElement!, "Escape"));
    expect(button("Delete Selected")).toBeDefined();
    expect(closeDialog).not.toHaveBeenCalled();
    expect(data.services.deleteArchives).not.toHaveBeenCalled();
  });

  it.each([
    { name: "measuring fails", answer: () => Promise.reject(new Error("no")) },
    { name: "the answer is not a list", answer: async () => ({ archives: [] }) },
  ])("shows “No archives yet.” when $name", async ({ answer }) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { data } = fakeDataProps();
    data.services.archiveInventory = vi.fn(answer);
    mounted = mount(<ResourceArchivesSection active folders={new Map([["/L/A.md", "/L/A"]])} services={data.services} />);
    await flush();
    expect(document.body.textContent).toContain("No archives yet.");
    expect(errors.mock.calls[0][0]).toBe("Couldn't measure resource archives:");
    errors.mockRestore();
  });
});

describe("the backup folder's usage", () => {
  it("shows the measured folder's figures, and none for another folder until it is measured", async () => {
    const { data } = fakeDataProps();
    const later: Record<string, (usage: unknown) => void> = {};
    data.services.backupFolderUsage = vi.fn((folder: string) =>
      folder === "/B1" ? Promise.resolve({ totalBytes: 2048, backupCount: 1 }) : new Promise((resolve) => (later[folder] = resolve)),
    );
    const section = (folder: string) => (
      <BackupSection settings={{ backupFolder: folder }} onChange={() => undefined} active home="/home/ada" services={data.services} work={data.work} folders={new Map()} />
    );
    const usage = () => document.querySelector(".backup-usage")?.textContent ?? null;
    mounted = mount(section("/B1"));
    await flush();
    expect(usage()).toBe("Uses 2.0 KB · 1 backup");
    mounted.render(section("/B2"));
    await flush();
    expect(usage()).toBeNull();
    await act(async () => later["/B2"]({ totalBytes: 5, backupCount: 3 }));
    expect(usage()).toBe("Uses 5 B · 3 backups");
  });
});

describe("answers the tab cannot read", () => {
  const TREE = [{ type: "file" as const, path: "/L/Plan.md", name: "Plan.md" }];
  const mountWith = (services: Partial<ReturnType<typeof fakeDataProps>["data"]["services"]>) => {
    const { data } = fakeDataProps({ fileTree: TREE });
    Object.assign(data.services, services);
    return (
      <BackupSection settings={{ backupFolder: "/B", backupSelection: ["/L/Plan.md"] }} onChange={() => undefined} active home="/home/ada" services={data.services} work={data.work} folders={new Map()} />
    );
  };

  it.each([
    ["no record", null],
    ["counts that are not numbers", { totalBytes: "many", backupCount: 2 }],
  ])("a folder usage with %s is a failed measurement: logged, and no usage line", async (_, answer) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    mounted = mount(mountWith({ backupFolderUsage: vi.fn(async () => answer) }));
    await flush();
    expect(document.querySelector(".backup-usage")).toBeNull();
    expect(errors.mock.calls.map(([first]) => first)).toContain("Couldn't measure the backup folder:");
    errors.mockRestore();
  });

  it.each([
    ["not a list", { "/L/Plan.md": 5 }],
    ["a list of another length", [5, 7]],
  ])("file sizes that are %s are a failed read: logged, no row sizes, 0 B in the summary", async (_, answer) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    mounted = mount(mountWith({ fileSizes: vi.fn(async () => answer) }));
    await flush();
    expect(document.querySelector(".backup-summary")?.textContent).toBe("1 file · 0 B before compression");
    expect(document.querySelector('.backup-row[data-path="/L/Plan.md"]')?.textContent).not.toMatch(/\d B/);
    expect(errors.mock.calls.map(([first]) => first)).toContain("Couldn't read backup file sizes:");
    errors.mockRestore();
  });
});

describe("Back Up Now", () => {
  const TREE = [{ type: "file" as const, path: "/L/Plan.md", name: "Plan.md" }];
  const LOADING = "Backups can start once Velmar has finished loading or changing your library.";
  it.each([
    ["no folder is chosen", { backupSelection: ["/L/Plan.md"] }, {}, "Choose a backup folder to back up."],
    ["nothing is selected", { backupFolder: "/B" }, {}, "Select the documents to back up."],
    ["the selection left the library", { backupFolder: "/B", backupSelection: ["/L/Gone.md"] }, {}, "Select the documents to back up."],
    ["the page is loading or a Project folder update runs", { backupFolder: "/B", backupSelection: ["/L/Plan.md"] }, { workMayStart: false }, LOADING],
    ["a transfer runs", { backupFolder: "/B", backupSelection: ["/L/Plan.md"] }, { transfer: "exporting" as const }, LOADING],
    ["a folder and a selected document are there", { backupFolder: "/B", backupSelection: ["/L/Plan.md"] }, {}, null],
  ])("when %s, is enabled only without a hint, which says why", async (_, settings, work, hint) => {
    const { data } = fakeDataProps({ fileTree: TREE, ...work });
    mounted = mount(<BackupSection settings={settings} onChange={() => undefined} active home="/home/ada" services={data.services} work={data.work} folders={new Map()} />);
    await flush();
    expect(button("Back Up Now").disabled).toBe(hint !== null);
    expect(document.querySelector(".backup-hint")?.textContent ?? null).toBe(hint);
    act(() => click(button("Back Up Now")));
    expect(data.work.backUpNow).toHaveBeenCalledTimes(hint === null ? 1 : 0);
  });

  it("gives no hint while a backup runs", async () => {
    const { data } = fakeDataProps({ fileTree: TREE, backupRunning: true });
    mounted = mount(<BackupSection settings={{ backupFolder: "/B", backupSelection: ["/L/Plan.md"] }} onChange={() => undefined} active home="/home/ada" services={data.services} work={data.work} folders={new Map()} />);
    await flush();
    expect(button("Backing up...").disabled).toBe(true);
    expect(document.querySelector(".backup-hint")).toBeNull();
  });
});

describe("the Locked files section", () => {
  it.each([
    ["123", "123", "A PIN is 4 to 8 digits"],
    ["1234", "1243", "The new PINs don't match"],
    ["1234", "1234", null],
  ])("checks a new PIN %s repeated as %s before any command", (pin, again, problem) => {
    expect(newPinProblem(pin, again)).toBe(problem);
  });

  it("drops letters as typed, so three digits and a letter are refused without a command", async () => {
    const { lockedFiles } = fakeDataProps();
    const status = { state: "ready", unlocked: true, pinLength: 4, lockoutRemainingMs: 0, requiresOwnerAuth: false, failures: 0, ownerAuthFresh: false } as const;
    mounted = mount(<LockedFilesSection settings={{}} onChange={vi.fn()} status={status} client={lockedFiles.client} />);
    act(() => click(button("Change PIN…")));
    const type = (label: string, text: string) => {
      const input = document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      return input;
    };
    type("Current PIN", "1357");
    expect(type("New PIN", "12a4").value).toBe("124");
    type("New PIN again", "124");
    await act(async () => click(button("Save PIN")));
    await flush();
    expect(document.querySelector(".settings-locked-report")?.textContent).toBe("A PIN is 4 to 8 digits");
    expect(lockedFiles.client.changePin).not.toHaveBeenCalled();
  });

  it("says locked files are unavailable without a status", () => {
    const { lockedFiles } = fakeDataProps();
    mounted = mount(<LockedFilesSection settings={{}} onChange={vi.fn()} status={null} client={lockedFiles.client} />);
    expect(document.body.textContent).toBe("Locked filesLocked files are unavailable on this computer.");
  });

  it("says why locked files are unavailable when the core gave a reason", () => {
    const { lockedFiles } = fakeDataProps();
    mounted = mount(
      <LockedFilesSection settings={{}} onChange={vi.fn()} status={null} problem="The keyring is locked" client={lockedFiles.client} />,
    );
    expect(document.body.textContent).toBe("Locked filesLocked files are unavailable on this computer. The keyring is locked.");
  });
});
