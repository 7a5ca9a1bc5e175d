// The page's view of the user's cloud account as the core reports it: one
// store per page, feeding the Settings Cloud tab and the user menu's entry.
// Every answer is checked against its exact shape; anything else is a failure.
// Older answers are dropped once a newer operation has started.

import { platformWords } from "../../platform/platformWords";

export type AccountPhase = "unavailable" | "signed_out" | "cancelled" | "expired" | "failed";
export type AccountStage = "restoring" | "preparing" | "authorizing" | "waiting_for_browser" | "verifying" | "bootstrapping" | "installing";

export type AccountState =
  | { phase: AccountPhase }
  | { phase: "signed_in"; crypto: "crypto_setup_required" }
  | { phase: "working"; attemptId: string; stage: AccountStage; confirmationCode?: string };

export type AccountBusy = null | "starting" | "cancelling" | "signing_out";

export interface AccountStoreState {
  account: AccountState | null;
  busy: AccountBusy;
  error: string | null;
}

export const STATUS_UNAVAILABLE = "Account status is unavailable. Try again.";
export const START_FAILED = "Sign in couldn’t finish. Try again.";
export const CANCEL_FAILED = "Cancellation could not be confirmed. Try again.";
export const SIGN_OUT_FAILED = "Cloud access is locked, but saved sign-in could not be cleared. Try signing out again.";
/** While the tab shows a working account, it is asked again after this long. */
export const POLL_MS = 750;

/** What the store needs of the core. */
export interface AccountPort {
  status(): Promise<unknown>;
  start(): Promise<unknown>;
  cancel(attemptId: string): Promise<unknown>;
  signOut(): Promise<unknown>;
}

/** The store shows its own texts; what the core said goes to the console for whoever looks into it. */
function reportFailure(error: unknown): void {
  const named = error as { operation?: unknown; code?: unknown; message?: unknown } | null;
  console.warn(`${String(named?.operation ?? "Cloud account")} failed:`, named?.code ?? "", named?.message ?? error);
}

const PHASES: readonly string[] = ["unavailable", "signed_out", "cancelled", "expired", "failed"];
const STAGES: readonly string[] = ["restoring", "preparing", "authorizing", "waiting_for_browser", "verifying", "bootstrapping", "installing"];
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const CODE = /^[BCDFGHJKLMNPQRSTVWXZ]{4}-[BCDFGHJKLMNPQRSTVWXZ]{4}$/;

/** The account state in its exact shape, or null. */
export function asAccountState(value: unknown): AccountState | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const keys = Object.keys(v).sort().join(",");
  if (typeof v.phase === "string" && PHASES.includes(v.phase)) return keys === "phase" ? { phase: v.phase as AccountPhase } : null;
  if (v.phase === "signed_in") return keys === "crypto,phase" && v.crypto === "crypto_setup_required" ? { phase: "signed_in", crypto: "crypto_setup_required" } : null;
  if (v.phase !== "working" || typeof v.attemptId !== "string" || !UUID_V4.test(v.attemptId) || typeof v.stage !== "string" || !STAGES.includes(v.stage)) return null;
  const stage = v.stage as AccountStage;
  if (v.confirmationCode === undefined) return keys === "attemptId,phase,stage" ? { phase: "working", attemptId: v.attemptId, stage } : null;
  if (stage !== "waiting_for_browser" || typeof v.confirmationCode !== "string" || !CODE.test(v.confirmationCode) || keys !== "attemptId,confirmationCode,phase,stage") return null;
  return { phase: "working", attemptId: v.attemptId, stage, confirmationCode: v.confirmationCode };
}

const STAGE_TEXT: Record<AccountStage, string> = {
  restoring: "Checking saved sign in…",
  preparing: "Preparing sign in…",
  authorizing: "Opening sign in…",
  waiting_for_browser: "Finish signing in in your browser.",
  verifying: "Checking sign in…",
  bootstrapping: "Connecting your account…",
  installing: "Saving sign in…",
};
const PHASE_TEXT: Record<AccountPhase | "signed_in", string> = {
  unavailable: "Account sign-in is being prepared.",
  signed_out: `Signed out on ${platformWords.thisComputer}.`,
  signed_in: "Signed in. Device setup is still required.",
  cancelled: "Sign in cancelled.",
  expired: "Sign in expired. Start again.",
  failed: "Sign in didn’t finish. Start again.",
};

export function accountStatusText(account: AccountState | null): string {
  if (account === null) return "Checking account…";
  return account.phase === "working" ? STAGE_TEXT[account.stage] : PHASE_TEXT[account.phase];
}

/** The user menu's entry: "Cloud account" and what the account is doing. */
export function accountMenuLabel(account: AccountState | null): string {
  if (account?.phase === "signed_in") return "Cloud account · Signed in";
  if (account?.phase === "working") return account.stage === "restoring" ? "Cloud account · Checking" : "Cloud account · Signing in";
  return "Cloud account";
}

const STARTABLE: readonly string[] = ["signed_out", "cancelled", "expired", "failed"];

export class CloudAccountStore {
  state: AccountStoreState = { account: null, busy: null, error: null };
  #listeners = new Set<() => void>();
  #revision = 0;
  #refreshing = false;
  #watching = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly port: AccountPort) {}

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #set(patch: Partial<AccountStoreState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.#listeners]) listener();
    this.#schedulePoll();
  }

  /** Asks the core for the account; one at a time, not while busy. A failed sign-out's error stays. */
  async refresh(): Promise<void> {
    if (this.#refreshing || this.state.busy !== null) return;
    this.#refreshing = true;
    const revision = ++this.#revision;
    const keep = this.state.error === SIGN_OUT_FAILED ? SIGN_OUT_FAILED : null;
    try {
      const account = asAccountState(await this.port.status());
      if (revision !== this.#revision) return;
      this.#set(account ? { account, error: keep } : { account: { phase: "unavailable" }, error: keep ?? STATUS_UNAVAILABLE });
    } catch (error) {
      reportFailure(error);
      if (revision === this.#revision) this.#set({ account: { phase: "unavailable" }, error: keep ?? STATUS_UNAVAILABLE });
    } finally {
      this.#refreshing = false;
    }
  }

  async start(): Promise<void> {
    const { account, busy } = this.state;
    if (busy !== null || !account || !STARTABLE.includes(account.phase)) return;
    const revision = ++this.#revision;
    this.#set({ busy: "starting", error: null });
    let next: AccountState | null = null;
    try {
      next = asAccountState(await this.port.start());
    } catch (error) {
      reportFailure(error);
      next = null;
    }
    if (revision !== this.#revision) return;
    this.#set(next ? { account: next, busy: null } : { account: { phase: "failed" }, busy: null, error: START_FAILED });
  }

  async cancel(): Promise<void> {
    const { account, busy } = this.state;
    if (busy !== null || account?.phase !== "working") return;
    const revision = ++this.#revision;
    this.#set({ busy: "cancelling", error: null });
    let next: AccountState | null = null;
    try {
      next = asAccountState(await this.port.cancel(account.attemptId));
    } catch (error) {
      reportFailure(error);
      next = null;
    }
    if (revision !== this.#revision) return;
    this.#set(next ? { account: next, busy: null } : { busy: null, error: CANCEL_FAILED });
  }

  /** Shows signed out at once, then asks the core to clear the saved sign-in. */
  async signOut(): Promise<void> {
    if (this.state.busy === "signing_out") return;
    const revision = ++this.#revision;
    this.#set({ account: { phase: "signed_out" }, busy: "signing_out", error: null });
    try {
      await this.port.signOut();
      if (revision === this.#revision) this.#set({ busy: null });
    } catch (error) {
      reportFailure(error);
      if (revision === this.#revision) this.#set({ busy: null, error: SIGN_OUT_FAILED });
    }
  }

  /** While a view that shows the account is open, a working account is asked again every 750 ms. */
  watch(): () => void {
    this.#watching += 1;
    this.#schedulePoll();
    let stopped = false;
    return () => {
      if (stopped) return;
      stopped = true;
      this.#watching -= 1;
      this.#schedulePoll();
    };
  }

  #schedulePoll(): void {
    const due = this.#watching > 0 && this.state.busy === null && this.state.account?.phase === "working";
    if (!due) {
      if (this.#timer !== null) clearTimeout(this.#timer);
      this.#timer = null;
      return;
    }
    if (this.#timer !== null) return;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      void this.refresh();
    }, POLL_MS);
  }
}
