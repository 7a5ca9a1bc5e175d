import { afterEach, describe, expect, it, vi } from "vitest";
import {
  accountMenuLabel, accountStatusText, asAccountState, CloudAccountStore, POLL_MS, SIGN_OUT_FAILED, START_FAILED, STATUS_UNAVAILABLE, type AccountPort,
} from "../../../src/stores/cloudAccount";

const ATTEMPT = "0f8fad5b-d9cb-469f-a165-70867728950e";

function store(port: Partial<AccountPort> = {}) {
  const refused = async () => Promise.reject({ code: "unsupported" });
  return new CloudAccountStore({ status: refused, start: refused, cancel: refused, signOut: refused, ...port });
}

afterEach(() => vi.useRealTimers());

describe("the account state's shape", () => {
  it.each([
    [{ phase: "signed_out" }, true],
    [{ phase: "signed_out", extra: 1 }, false],
    [{ phase: "signed_in", crypto: "crypto_setup_required" }, true],
    [{ phase: "signed_in" }, false],
    [{ phase: "working", attemptId: ATTEMPT, stage: "verifying" }, true],
    [{ phase: "working", attemptId: ATTEMPT, stage: "waiting_for_browser", confirmationCode: "BCDF-GHJK" }, true],
    [{ phase: "working", attemptId: ATTEMPT, stage: "verifying", confirmationCode: "BCDF-GHJK" }, false],
    [{ phase: "working", attemptId: ATTEMPT, stage: "waiting_for_browser", confirmationCode: "ABCD-EFGH" }, false],
    [{ phase: "working", attemptId: "not-a-uuid", stage: "verifying" }, false],
    [{ phase: "dancing" }, false],
    [null, false],
  ])("%j is accepted: %s", (value, accepted) => {
    expect(asAccountState(value) !== null).toBe(accepted);
  });

  it("reads as the status line and the user menu's entry", () => {
    expect(accountStatusText(null)).toBe("Checking account…");
    expect(accountStatusText({ phase: "unavailable" })).toBe("Account sign-in is being prepared.");
    expect(accountStatusText({ phase: "working", attemptId: ATTEMPT, stage: "waiting_for_browser" })).toBe("Finish signing in in your browser.");
    expect(accountMenuLabel({ phase: "signed_in", crypto: "crypto_setup_required" })).toBe("Cloud account · Signed in");
    expect(accountMenuLabel({ phase: "working", attemptId: ATTEMPT, stage: "restoring" })).toBe("Cloud account · Checking");
    expect(accountMenuLabel({ phase: "working", attemptId: ATTEMPT, stage: "authorizing" })).toBe("Cloud account · Signing in");
    expect(accountMenuLabel({ phase: "unavailable" })).toBe("Cloud account");
  });
});

describe("the account store", () => {
  it("a core without accounts, or a malformed answer, leaves the account unavailable with its status text; Sign in does nothing then", async () => {
    const start = vi.fn();
    const s = store({ start });
    await s.refresh();
    expect(s.state).toEqual({ account: { phase: "unavailable" }, busy: null, error: STATUS_UNAVAILABLE });
    await s.start();
    expect(start).not.toHaveBeenCalled();
    const odd = store({ status: async () => ({ phase: "signed_in" }) });
    await odd.refresh();
    expect(odd.state.error).toBe(STATUS_UNAVAILABLE);
  });

  it("starts a sign-in from signed out, and a failed start reads as failed", async () => {
    const s = store({ status: async () => ({ phase: "signed_out" }), start: async () => ({ phase: "working", attemptId: ATTEMPT, stage: "preparing" }) });
    await s.refresh();
    await s.start();
    expect(s.state.account).toEqual({ phase: "working", attemptId: ATTEMPT, stage: "preparing" });
    const failing = store({ status: async () => ({ phase: "expired" }) });
    await failing.refresh();
    await failing.start();
    expect(failing.state).toEqual({ account: { phase: "failed" }, busy: null, error: START_FAILED });
  });

  it("signs out at once; a failed sign-out keeps its error across refreshes", async () => {
    const s = store({ status: async () => ({ phase: "signed_in", crypto: "crypto_setup_required" }) });
    await s.refresh();
    const out = s.signOut();
    expect(s.state.account).toEqual({ phase: "signed_out" });
    await out;
    expect(s.state.error).toBe(SIGN_OUT_FAILED);
    await s.refresh();
    expect(s.state.error).toBe(SIGN_OUT_FAILED);
  });

  it("drops an older answer once a newer operation started", async () => {
    let answer!: (value: unknown) => void;
    const s = store({ status: () => new Promise((resolve) => (answer = resolve)) });
    const pending = s.refresh();
    void s.signOut();
    answer({ phase: "signed_in", crypto: "crypto_setup_required" });
    await pending;
    expect(s.state.account).toEqual({ phase: "signed_out" });
  });

  it("asks again every 750 ms while watched and working, and stops when unwatched", async () => {
    vi.useFakeTimers();
    const status = vi.fn(async () => ({ phase: "working", attemptId: ATTEMPT, stage: "verifying" }));
    const s = store({ status });
    const stop = s.watch();
    await s.refresh();
    expect(status).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(status).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(POLL_MS * 3);
    expect(status).toHaveBeenCalledTimes(2);
  });
});
