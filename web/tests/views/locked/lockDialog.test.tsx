import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LockDialog, type LockedFilesStatus } from "../../../src/views/locked";
import { click, key, mount, type Mounted } from "../../ui/dom";

const status = (state: LockedFilesStatus["state"]): LockedFilesStatus => ({
  state, unlocked: false, pinLength: state === "ready" ? 4 : null, lockoutRemainingMs: 0, requiresOwnerAuth: false, failures: 0, ownerAuthFresh: false,
});
let mounted: Mounted | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});
const text = () => document.querySelector(".lock-dialog")!.textContent ?? "";
const button = (label: string) => [...document.querySelectorAll<HTMLButtonElement>(".lock-dialog button")].find((b) => b.textContent === label)!;
const typePin = async (pin: string) => {
  const pad = document.querySelector<HTMLElement>(".pin-pad")!;
  for (const d of pin) key(pad, d);
  key(pad, "Enter");
  await act(async () => {});
};

function show(state: LockedFilesStatus["state"]) {
  const client = { setup: vi.fn(async () => "AGE-SECRET-KEY-1TEST"), changePin: vi.fn(async () => null), unlockWithOwnerAuth: vi.fn(async () => true) };
  const onLock = vi.fn(async () => true);
  mounted = mount(
    <LockDialog name="Plan.md" hasResourceFolder status={status(state)} client={client} refreshStatus={async () => {}} onCancel={() => {}} onLock={onLock} />,
  );
  return { client, onLock };
}

describe("lock dialog", () => {
  it("locks at once when locked files are ready", async () => {
    const { onLock } = show("ready");
    expect(text()).toContain("Images and attachments in its Resources folder are not encrypted.");
    click(button("Lock"));
    await act(async () => {});
    expect(onLock).toHaveBeenCalledOnce();
  });

  it("sets up on first use: a PIN twice, then the recovery key must be saved before locking", async () => {
    const { client, onLock } = show("notSetUp");
    click(button("Choose a PIN…"));
    await typePin("2580");
    await typePin("2581");
    expect(text()).toContain("The PINs didn't match");
    expect(client.setup).not.toHaveBeenCalled();
    await typePin("2580");
    await typePin("2580");
    expect(client.setup).toHaveBeenCalledWith("2580");
    expect(text()).toContain("AGE-SECRET-KEY-1TEST");
    expect(button("Lock “Plan.md”").disabled).toBe(true);
    click(document.querySelector<HTMLInputElement>(".lock-dialog input[type=checkbox]")!);
    click(button("Lock “Plan.md”"));
    await act(async () => {});
    expect(onLock).toHaveBeenCalledOnce();
  });

  it("with a key but no PIN asks for the password, sets the PIN and locks without a recovery key", async () => {
    const { client, onLock } = show("needsPin");
    click(button("Choose a PIN…"));
    await act(async () => {});
    expect(client.unlockWithOwnerAuth).toHaveBeenCalledWith("choose a PIN for locked files");
    await typePin("13579");
    await typePin("13579");
    expect(client.changePin).toHaveBeenCalledWith(null, "13579");
    expect(onLock).toHaveBeenCalledOnce();
    expect(client.setup).not.toHaveBeenCalled();
  });
});
