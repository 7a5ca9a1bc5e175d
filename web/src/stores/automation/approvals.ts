// The approvals waiting for the user, in arrival order. Each ends once: when
// the user allows or declines, when its request is cancelled, or when its
// time runs out.
import type { ApprovalWording } from "./approvalRules";
import type { SessionKey, SessionTrustStore } from "./sessionTrust";

export interface PendingApproval extends ApprovalWording {
  id: string;
  /** Milliseconds since the epoch; absent while the user may take their time. */
  expiresAt?: number;
  requestId?: string;
  owner?: Readonly<Record<string, unknown>>;
  client?: string;
  /** Present when "Allow for this session" may cover this change. */
  session?: SessionKey;
  /** The client is trusted here, but this change still asks (a delete or an archive). */
  askedDespiteTrust?: boolean;
}

export type ApprovalOutcome = "allowed" | "declined" | "cancelled" | "timeout";

interface Waiting {
  approval: PendingApproval;
  settle(outcome: ApprovalOutcome): void;
}

export class ApprovalStore {
  #waiting: readonly Waiting[] = [];
  /** Kept whole between changes, so views can compare snapshots. */
  #approvals: readonly PendingApproval[] = [];
  readonly #listeners = new Set<() => void>();

  constructor(private readonly trust: SessionTrustStore, private readonly now: () => number = Date.now) {}

  pendingApprovals(): readonly PendingApproval[] {
    return this.#approvals;
  }

  subscribeApprovals(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** Waits for the user; the signal cancels, `expiresAt` times out. */
  request(approval: PendingApproval, signal: AbortSignal): Promise<ApprovalOutcome> {
    if (signal.aborted) return Promise.resolve("cancelled");
    return new Promise((resolve) => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const onAbort = () => entry.settle("cancelled");
      const entry: Waiting = {
        approval,
        settle: (outcome) => {
          if (!this.#waiting.includes(entry)) return;
          clearTimeout(timer);
          signal.removeEventListener("abort", onAbort);
          this.#set(this.#waiting.filter((w) => w !== entry));
          resolve(outcome);
        },
      };
      if (approval.expiresAt !== undefined) timer = setTimeout(() => entry.settle("timeout"), Math.max(0, approval.expiresAt - this.now()));
      signal.addEventListener("abort", onAbort);
      this.#set([...this.#waiting, entry]);
    });
  }

  settleApproval(id: string, allowed: boolean): void {
    this.#waiting.find((w) => w.approval.id === id)?.settle(allowed ? "allowed" : "declined");
  }

  /** Declines every change still waiting that a stopped chat request asked for. */
  declineRequest(requestId: string): void {
    for (const w of this.#waiting) if (w.approval.requestId === requestId) w.settle("declined");
  }

  /** Trusts the approval's connection in its workspace, then allows every waiting change it covers. */
  allowForSession(id: string): void {
    const session = this.#waiting.find((w) => w.approval.id === id)?.approval.session;
    if (!session) return;
    this.trust.grant(session, this.now());
    for (const w of this.#waiting) {
      const s = w.approval.session;
      if (s && s.connection === session.connection && s.workspace === session.workspace) w.settle("allowed");
    }
  }

  #set(waiting: readonly Waiting[]): void {
    this.#waiting = waiting;
    this.#approvals = waiting.map((w) => w.approval);
    for (const listener of [...this.#listeners]) listener();
  }
}
