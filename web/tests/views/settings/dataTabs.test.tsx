import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ResourceArchivesSection } from "../../../src/views/settings/ResourceArchivesSection";
import { LockedFilesSection, newPinProblem } from "../../../src/views/settings/LockedFilesSection";
import { click, mount, type Mounted } from "../../ui/dom";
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

  it("shows “No archives yet.” when measuring fails", async () => {
    const { data } = fakeDataProps();
    data.services.archiveInventory = vi.fn(async () => Promise.reject(new Error("no")));
    mounted = mount(<ResourceArchivesSection active folders={new Map([["/L/A.md", "/L/A"]])} services={data.services} />);
    await flush();
    expect(document.body.textContent).toContain("No archives yet.");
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
});
