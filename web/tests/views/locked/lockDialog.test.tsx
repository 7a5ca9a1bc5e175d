import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { LockDialog, type LockDialogClient, type LockedFilesStatus } from "../../../src/views/locked";
import { click, key, mount, type Mounted } from "../../ui/dom";

const STATUS: LockedFilesStatus = {
  state: "notSetUp", unlocked: false, pinLength: null, lockoutRemainingMs: 0, requiresOwnerAuth: false, failures: 0, ownerAuthFresh: false,
};
let mounted: Mounted | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

const button = (label: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === label) as HTMLButtonElement;
const text = () => document.querySelector(".lock-dialog")!.textContent ?? "";
const typePin = async (digits: string) => {
  const pad = document.querySelector<HTMLElement>(".pin-pad")!;
  for (const d of digits) key(pad, d);
  await act(async () => {});
};
const press = async (label: string) => {
  click(button(label));
  await act(async () => {});
};

function open(state: LockedFilesStatus["state"]) {
  const calls: string[] = [];
  const client: LockDialogClient = {
    setup: async (pin) => (calls.push(`setup ${pin}`), "AGE-SECRET-KEY-1TEST"),
    changePin: async (current, pin) => void calls.push(`change ${current} ${pin}`),
    unlockWithOwnerAuth: async (reason) => (calls.push(`owner ${reason}`), true),
  };
  mounted = mount(
    <LockDialog name="Plan.md" hasResourceFolder={false} status={{ ...STATUS, state }} client={client}
      refreshStatus={async () => undefined} onCancel={() => undefined}
      onLock={async () => (calls.push("lock"), true)} />,
  );
  return calls;
}

describe("lock dialog", () => {
  it("shows how to remove older copies on request", async () => {
    open("ready");
    expect(text()).not.toContain("Best: lock a document before you write anything sensitive in it.");
    await press("How to remove them");
    expect(text()).toContain("Best: lock a document before you write anything sensitive in it.");
    await press("Hide");
    expect(text()).not.toContain("Best: lock a document");
  });

  it("sets up on first use: a PIN twice (a mismatch starts over), then the recovery key, then the lock", async () => {
    const calls = open("notSetUp");
    await press("Choose a PIN…");
    await typePin("1234");
    await press("Continue");
    await typePin("1235");
    expect(text()).toContain("The PINs didn't match");
    await typePin("2468");
    await press("Continue");
    await typePin("2468");
    expect(text()).toContain("AGE-SECRET-KEY-1TEST");
    expect(button("Lock “Plan.md”").disabled).toBe(true);
    click(document.querySelector<HTMLInputElement>("input[type=checkbox]")!);
    await press("Lock “Plan.md”");
    expect(calls).toEqual(["setup 2468", "lock"]);
  });

  it("with a key but no PIN, confirms the owner, sets the PIN and locks without a recovery key", async () => {
    const calls = open("needsPin");
    await press("Choose a PIN…");
    await typePin("97531");
    await press("Continue");
    await typePin("97531");
    expect(calls).toEqual(["owner choose a PIN for locked files", "change null 97531", "lock"]);
    expect(text()).not.toContain("Save your recovery key");
  });
});
