import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LockedFilesSection, type LockedFilesSettingsClient } from "../../../src/views/settings/LockedFilesSection";
import type { LockedFilesStatus } from "../../../src/model/lockedFiles";
import { click, mount, type Mounted } from "../../ui/dom";

const READY: LockedFilesStatus = {
  state: "ready", unlocked: true, pinLength: 4, lockoutRemainingMs: 0, requiresOwnerAuth: false, failures: 0, ownerAuthFresh: false,
};
const NO_PASSWORD = { code: "unsupported", message: "Password confirmation is unavailable" };
const OTHER_KEY =
  "This computer already has a different locked-files key. Files locked here would become unreadable, so the recovery key was not imported.";
const HELP =
  "Password confirmation is unavailable on this computer. If you forgot your PIN, import your recovery key in Settings ▸ Privacy: it sets a new PIN.";

let mounted: Mounted | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

function client(overrides: Partial<LockedFilesSettingsClient> = {}): LockedFilesSettingsClient {
  return {
    unlockWithOwnerAuth: vi.fn(async () => true),
    changePin: vi.fn(async () => null),
    recoveryKey: vi.fn(async () => "AGE-SECRET-KEY-1XYZ"),
    importRecoveryKey: vi.fn(async () => null),
    lockNow: vi.fn(async () => null),
    refreshStatus: vi.fn(async () => undefined),
    ...overrides,
  };
}
const show = (status: LockedFilesStatus, c: LockedFilesSettingsClient) =>
  (mounted = mount(<LockedFilesSection settings={{}} onChange={() => {}} status={status} client={c} />));
const button = (label: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === label) as HTMLButtonElement | undefined;
const press = async (label: string) => {
  click(button(label)!);
  await act(async () => {});
};
const report = () => document.querySelector(".settings-locked-report")?.textContent ?? null;
function type(label: string, text: string) {
  const field = document.querySelector<HTMLInputElement | HTMLTextAreaElement>(`[aria-label="${label}"]`)!;
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
async function importKey(key: string, pin: string) {
  await press("Import recovery key…");
  type("Recovery key", key);
  type("New PIN", pin);
  type("New PIN again", pin);
  await press("Import");
}

describe("locked files in Settings", () => {
  it.each(["notSetUp", "needsPin", "ready"] as const)("offers the recovery key import when the state is %s", (state) => {
    show({ ...READY, state }, client());
    expect(button("Import recovery key…")).toBeDefined();
  });

  // Each of these asks the password first; where it cannot be asked the
  // report points to the recovery key instead of a bare refusal.
  it.each([
    ["Show recovery key…", READY, []],
    ["Choose a PIN…", { ...READY, state: "needsPin" as const }, []],
    ["Forgot it? Use your password", READY, ["Change PIN…"]],
  ])("%s without a way to ask the password points to the recovery key", async (label, status, before) => {
    const c = client({ unlockWithOwnerAuth: vi.fn(async () => Promise.reject(NO_PASSWORD)) });
    show(status, c);
    for (const step of before) await press(step);
    await press(label);
    expect(report()).toBe(HELP);
    expect(c.recoveryKey).not.toHaveBeenCalled();
  });

  it("shows any other failure of the password confirmation as it is", async () => {
    show(READY, client({ unlockWithOwnerAuth: vi.fn(async () => Promise.reject({ code: "io_error", message: "The keyring is locked" })) }));
    await press("Show recovery key…");
    expect(report()).toBe("The keyring is locked");
  });

  it("replaces a different key only after the user confirms it, and a new key text starts over", async () => {
    const importRecoveryKey = vi.fn(async (_key: string, _pin: string, replace?: boolean) =>
      replace ? null : Promise.reject({ code: "invalid_path", message: OTHER_KEY }),
    );
    show(READY, client({ importRecoveryKey }));
    await importKey("AGE-SECRET-KEY-1OTHER", "97531");
    expect(importRecoveryKey).toHaveBeenLastCalledWith("AGE-SECRET-KEY-1OTHER", "97531", false);
    expect(report()).toBe(OTHER_KEY);
    expect(document.querySelector(".settings-replace-key")?.textContent).toContain("Replace it only if you no longer need");
    expect(button("Import")).toBeUndefined();

    // Another key text is another question: it is imported, not replaced.
    type("Recovery key", "AGE-SECRET-KEY-1THIRD");
    expect(button("Replace key")).toBeUndefined();
    await press("Import");
    expect(importRecoveryKey).toHaveBeenLastCalledWith("AGE-SECRET-KEY-1THIRD", "97531", false);

    await press("Replace key");
    expect(importRecoveryKey).toHaveBeenLastCalledWith("AGE-SECRET-KEY-1THIRD", "97531", true);
    expect(importRecoveryKey).toHaveBeenCalledTimes(3);
    expect(report()).toBe("Recovery key imported. Your locked files open with the new PIN.");
  });
  // The new PIN is checked on submit, before any command; a letter never reaches the field.
  it.each([
    ["12a4", "124", "A PIN is 4 to 8 digits"],
    ["1234", "1235", "The new PINs don't match"],
    ["123456789", "12345678", "PIN changed"],
  ])("a new PIN typed as %s, repeated as %s, reports %s", async (typed, again, answer) => {
    const c = client();
    show(READY, c);
    await press("Change PIN…");
    type("Current PIN", "2468");
    type("New PIN", typed);
    type("New PIN again", again);
    expect(document.querySelector<HTMLInputElement>('[aria-label="New PIN"]')!.value).toBe(typed.replace(/\D/g, "").slice(0, 8));
    await press("Save PIN");
    expect(report()).toBe(answer);
    if (answer === "PIN changed") expect(c.changePin).toHaveBeenCalledWith("2468", "12345678");
    else expect(c.changePin).not.toHaveBeenCalled();
  });

  it.each([
    { saved: 15, shown: "15 minutes", options: 5 },
    { saved: 0, shown: "Until Velmar quits", options: 5 },
    { saved: 30, shown: "30 minutes", options: 6 },
  ])("shows the saved lock-again time $saved as it is in force", ({ saved, shown, options }) => {
    const onChange = vi.fn();
    mounted = mount(<LockedFilesSection settings={{ lockedFilesAutoLockMinutes: saved }} onChange={onChange} status={READY} client={client()} />);
    const select = document.querySelector<HTMLSelectElement>('[aria-label="Lock again after"]')!;
    expect(select.selectedOptions[0]!.textContent).toBe(shown);
    expect(select.options).toHaveLength(options);
    // Picking five minutes must reach the saved state whatever was shown before.
    act(() => {
      select.value = "5";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(onChange).toHaveBeenCalledWith({ lockedFilesAutoLockMinutes: 5 });
  });

  it("Escape inside a form closes the form and nothing around it", async () => {
    show(READY, client());
    await press("Change PIN…");
    let reachedOutside = false;
    const outside = () => void (reachedOutside = true);
    document.addEventListener("keydown", outside);
    const field = document.querySelector<HTMLInputElement>('[aria-label="New PIN"]')!;
    act(() => void field.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })));
    document.removeEventListener("keydown", outside);
    expect(document.querySelector('[aria-label="Change PIN"]')).toBeNull();
    expect(reachedOutside).toBe(false);
  });
});
