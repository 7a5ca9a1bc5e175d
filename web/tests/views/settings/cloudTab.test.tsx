// The Cloud tab over an account store whose core is scripted: each account
// state's text and buttons, a sign-out whose saved sign-in could not be
// cleared (its message and retry kept across a check), and no polling while
// the tab is hidden.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CloudAccountStore, POLL_MS, type AccountPort } from "../../../src/stores/cloudAccount";
import { CloudTab } from "../../../src/views/settings/CloudTab";
import { mount, type Mounted, settle } from "../../ui/dom";

const ATTEMPT = "0f8fad5b-d9cb-469f-a165-70867728950e";
const MUTED_SIGNED_IN = "Signing in verifies your account. Encrypted chat and document sharing also require approved device setup.";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

function show(port: Partial<AccountPort>, active = true) {
  const refused = async () => Promise.reject({ code: "unsupported" });
  const account = new CloudAccountStore({ status: refused, start: refused, cancel: refused, signOut: refused, ...port });
  // A signed-in account shows its companies: this core has none yet.
  const company = { port: { request: async () => ({ userId: "8c1b3c2e-1f0a-4b6e-9d2c-3a4b5c6d7e8f", companies: [], selected: null }) }, writeClipboard: async () => undefined };
  mounted = mount(<CloudTab active={active} account={account} company={company} />);
  return account;
}

const buttons = () => [...mounted!.host.querySelector("section")!.querySelectorAll("button")].map((b) => `${b.textContent}${b.disabled ? " (off)" : ""}`);
const status = () => mounted!.host.querySelector(".cloud-account-status")?.textContent;
const alert = () => mounted!.host.querySelector('[role="alert"]')?.textContent ?? null;
const press = (text: string) => act(async () => {
  [...mounted!.host.querySelectorAll("button")].find((b) => b.textContent === text)!.click();
});

describe("the Cloud tab's account", () => {
  it.each([
    [{ phase: "unavailable" }, "Account sign-in is being prepared.", ["Sign in (off)", "Check account"]],
    [{ phase: "signed_out" }, "Signed out on this computer.", ["Sign in", "Check account"]],
    [{ phase: "failed" }, "Sign in didn’t finish. Start again.", ["Sign in", "Check account"]],
    [{ phase: "working", attemptId: ATTEMPT, stage: "restoring" }, "Checking saved sign in…", ["Cancel account check", "Check account"]],
    [{ phase: "working", attemptId: ATTEMPT, stage: "waiting_for_browser", confirmationCode: "BCDF-GHJK" }, "Finish signing in in your browser.", ["Cancel sign in", "Check account"]],
    [{ phase: "signed_in", crypto: "crypto_setup_required" }, "Signed in. Device setup is still required.", ["Sign out on this computer", "Check account"]],
  ])("%j reads as its status and buttons", async (answer, text, expected) => {
    show({ status: async () => answer });
    await settle();
    expect(status()).toBe(text);
    expect(buttons()).toEqual(expected);
    expect(alert()).toBeNull();
    const code = mounted!.host.querySelector("strong")?.textContent ?? null;
    expect(code).toBe("confirmationCode" in answer ? answer.confirmationCode : null);
    expect(mounted!.host.textContent!.includes(MUTED_SIGNED_IN)).toBe(answer.phase === "signed_in");
  });

  it("a sign-out the core could not finish keeps its message and offers a retry, which clears it once it works", async () => {
    const signOut = vi.fn<() => Promise<unknown>>().mockRejectedValueOnce({ code: "io_error" }).mockResolvedValue(null);
    show({ status: async () => ({ phase: "signed_in", crypto: "crypto_setup_required" }), signOut });
    await settle();
    await press("Sign out on this computer");
    await settle();
    const locked = "Cloud access is locked, but saved sign-in could not be cleared. Try signing out again.";
    expect(alert()).toBe(locked);
    expect(status()).toBe("Signed out on this computer.");
    await press("Check account");
    await settle();
    expect(alert()).toBe(locked);
    expect(buttons()).toContain("Retry sign out");
    await press("Retry sign out");
    await settle();
    expect(signOut).toHaveBeenCalledTimes(2);
    expect(alert()).toBeNull();
  });

  it("asks again while shown and working, never while hidden", async () => {
    vi.useFakeTimers();
    const working = vi.fn(async () => ({ phase: "working", attemptId: ATTEMPT, stage: "verifying" }));
    show({ status: working }, false);
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(POLL_MS * 3));
    expect(working).not.toHaveBeenCalled();
    mounted!.unmount();
    const shown = vi.fn(async () => ({ phase: "working", attemptId: ATTEMPT, stage: "verifying" }));
    show({ status: shown }, true);
    await settle();
    expect(shown).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(POLL_MS));
    expect(shown).toHaveBeenCalledTimes(2);
  });
});
