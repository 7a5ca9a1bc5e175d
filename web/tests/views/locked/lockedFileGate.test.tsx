import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LockedFileGate, PinPad, lockoutText, unlockAnswer, type LockedFilesStatus, type UnlockOutcome } from "../../../src/views/locked";
import { click, key, mount, type Mounted } from "../../ui/dom";

const READY: LockedFilesStatus = {
  state: "ready", unlocked: false, pinLength: 4, lockoutRemainingMs: 0, requiresOwnerAuth: false, failures: 0, ownerAuthFresh: false,
};
let mounted: Mounted | null = null;
const pad = () => document.querySelector<HTMLElement>(".pin-pad")!;
const message = () => document.querySelector(".pin-pad-message")!.textContent;
const button = (label: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === label || b.getAttribute("aria-label") === label) as HTMLButtonElement;
const typeDigits = async (digits: string) => {
  for (const d of digits) key(pad(), d);
  await act(async () => {});
};

beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  vi.useRealTimers();
});

describe("unlock answers", () => {
  it.each<[UnlockOutcome, string | undefined]>([
    [{ kind: "unlocked" }, undefined],
    [{ kind: "wrong", attemptsLeftBeforeWait: 4 }, "Wrong PIN"],
    [{ kind: "wrong", attemptsLeftBeforeWait: 2 }, "Wrong PIN. 2 more tries before a wait."],
    [{ kind: "wrong", attemptsLeftBeforeWait: 1 }, "Wrong PIN. 1 more try before a wait."],
    [{ kind: "wait", remainingMs: 30000 }, "Wrong PIN"],
    [{ kind: "requiresOwnerAuth" }, "Too many wrong PINs"],
  ])("%j reads %s", (outcome, text) => expect(unlockAnswer(outcome)).toBe(text));

  it("counts a wait down in whole seconds, rounded up", () => {
    expect(lockoutText(1200, 0)).toBe("Too many wrong PINs. Try again in 2 s.");
    expect(lockoutText(1200, 700)).toBe("Too many wrong PINs. Try again in 1 s.");
    expect(lockoutText(1200, 1199)).toBe("Too many wrong PINs. Try again in 1 s.");
    expect(lockoutText(1200, 1200)).toBeUndefined();
  });
});

describe("PIN pad", () => {
  it("takes at most eight digits, ignores shortcuts and submits from four", async () => {
    const submitted: string[] = [];
    mounted = mount(<PinPad title="PIN" onSubmit={async (pin) => void submitted.push(pin)} />);
    await typeDigits("123456789");
    key(pad(), "5", { ctrlKey: true });
    expect(pad().querySelector("[role=img]")!.getAttribute("aria-label")).toBe("8 digits entered");
    key(pad(), "Backspace");
    key(pad(), "Enter");
    await act(async () => {});
    expect(submitted).toEqual(["1234567"]);
    await typeDigits("123");
    expect(button("Unlock").disabled).toBe(true);
  });

  it("keeps every digit of keys that arrive before the next render", async () => {
    const submitted: string[] = [];
    mounted = mount(<PinPad title="PIN" fixedLength={4} onSubmit={async (pin) => void submitted.push(pin)} />);
    await act(async () => {
      for (const d of "4821") pad().dispatchEvent(new KeyboardEvent("keydown", { key: d, bubbles: true, cancelable: true }));
    });
    expect(submitted).toEqual(["4821"]);
  });

  it("submits by itself at the fixed length and shows the answer", async () => {
    mounted = mount(<PinPad title="PIN" fixedLength={6} onSubmit={async () => "Wrong PIN"} />);
    expect(button("Unlock")).toBeUndefined();
    await typeDigits("12345");
    expect(message()).toBe("");
    await typeDigits("6");
    expect(message()).toBe("Wrong PIN");
    expect(pad().classList.contains("pin-pad-shake")).toBe(true);
  });
});

describe("locked-file gate", () => {
  const client = { unlockWithPin: vi.fn(), unlockWithOwnerAuth: vi.fn() };
  const show = (
    status: LockedFilesStatus,
    extra: { refreshStatus?: () => Promise<void>; showError?: (t: string) => void; openPrivacySettings?: () => void } = {},
  ) =>
    (mounted = mount(
      <LockedFileGate name="Plan.mdlock" status={status} client={client} refreshStatus={extra.refreshStatus ?? (async () => {})}
        showError={extra.showError ?? (() => {})} openPrivacySettings={extra.openPrivacySettings ?? (() => {})} />,
    ));
  beforeEach(() => {
    client.unlockWithPin.mockReset();
    client.unlockWithOwnerAuth.mockReset();
  });

  it("blocks the pad for a wait and unblocks when it has run out", async () => {
    client.unlockWithPin.mockResolvedValue({ kind: "wait", remainingMs: 1200 });
    show(READY);
    await typeDigits("0000");
    expect(message()).toBe("Too many wrong PINs. Try again in 2 s.");
    expect(button("1").disabled).toBe(true);
    act(() => void vi.advanceTimersByTime(500));
    expect(message()).toBe("Too many wrong PINs. Try again in 1 s.");
    act(() => void vi.advanceTimersByTime(1000));
    expect(message()).toBe("Wrong PIN");
    expect(button("1").disabled).toBe(false);
  });

  // Forgot PIN?, the pad's password key and the gate after too many wrong
  // PINs all ask the owner check; when it cannot be asked at all the gate
  // points to the recovery key instead of leaving the user with a toast.
  it.each([
    ["Forgot PIN?", READY],
    ["Use your password", READY],
    ["Use your password", { ...READY, requiresOwnerAuth: true }],
  ] as const)("%s without a way to ask the password points to the recovery key", async (label, status) => {
    const errors: string[] = [];
    const opened = vi.fn();
    client.unlockWithOwnerAuth.mockRejectedValue({ code: "unsupported", message: "Password confirmation is unavailable" });
    show(status, { showError: (t) => errors.push(t), openPrivacySettings: opened });
    expect(document.querySelector(".locked-gate-help")).toBeNull();
    click(button(label));
    await act(async () => {});
    expect(client.unlockWithOwnerAuth).toHaveBeenCalledWith("unlock “Plan.mdlock”");
    expect(errors).toEqual([]);
    expect(document.querySelector(".locked-gate-help")!.textContent).toContain(
      "Password confirmation is unavailable on this computer. If you forgot your PIN, import your recovery key in Settings ▸ Privacy: it sets a new PIN.",
    );
    click(button("Open Settings"));
    expect(opened).toHaveBeenCalledOnce();
  });

  it("shows any other failure of the owner check as a toast", async () => {
    const errors: string[] = [];
    client.unlockWithOwnerAuth.mockRejectedValue({ code: "io_error", message: "The keyring is locked" });
    show({ ...READY, requiresOwnerAuth: true }, { showError: (t) => errors.push(t) });
    expect(document.body.textContent).toContain("Too many wrong PINs");
    click(button("Use your password"));
    await act(async () => {});
    expect(errors).toEqual(["The keyring is locked"]);
    expect(document.querySelector(".locked-gate-help")).toBeNull();
  });

  it.each([
    ["needsPin", "Set a PIN for locked files in Settings ▸ Privacy."],
    ["notSetUp", "This computer doesn't have the key for locked files. Import your recovery key in Settings ▸ Privacy."],
  ] as const)("without a usable PIN (%s) points to Settings", (state, text) => {
    show({ ...READY, state });
    expect(document.body.textContent).toContain(text);
    expect(button("Open Settings")).toBeDefined();
  });
});
