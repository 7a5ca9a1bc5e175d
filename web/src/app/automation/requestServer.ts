// The serving loop: while the frame serves automation it tells the core it is
// ready, claims each tool request, asks the user where the rules say so, runs
// the tool and answers. Start and stop run one after the other, so a restart
// never overlaps the stop before it.
// The loop reaches the tools only through its executor, which may load them on
// the first call: it imports none of them itself.
import { approvalWording, isSessionTrustable, toolNeedsApproval } from "../../stores/automation/approvalRules";
import type { ApprovalOutcome, ApprovalStore, PendingApproval } from "../../stores/automation/approvals";
import { errorRecord, McpAutomationError } from "../../stores/automation/errors";
import type { ToolExecutor } from "../../stores/automation/executor";
import type { RequestOrigin } from "../../stores/automation/service";
import type { SessionTrustStore } from "../../stores/automation/sessionTrust";
import type { AutomationBridgePort, AutomationCancel, AutomationRequest, AutomationStatus, Unsubscribe } from "./bridgePort";
import { parseAutomationRequest } from "./requestShape";

/** Once the user has decided, an outside request gets this long to finish. */
export const DECIDED_DEADLINE_MS = 120_000;
/** An approval closes this long before its request expires, so the refusal still reaches the caller. */
export const APPROVAL_MARGIN_MS = 1_000;
/** The core admits at most this many requests; more at once means something is wrong. */
export const MAX_IN_PROGRESS = 8;

const REFUSALS: Record<Exclude<ApprovalOutcome, "allowed">, [string, string]> = {
  timeout: ["approval_timeout", "Approval expired before Allow was selected. Nothing was changed; do not retry unless asked."],
  cancelled: ["cancelled", "The request ended before this change was approved. Nothing was changed."],
  declined: ["declined", "The user declined this change in Velmar. Nothing was changed; do not retry unless asked."],
};

export interface RequestServerDeps {
  port: AutomationBridgePort;
  executor: ToolExecutor;
  approvals: ApprovalStore;
  trust: SessionTrustStore;
  /** Whether the chat run behind a request still runs. */
  isChatActive(requestId: string, owner: Record<string, unknown>): boolean;
  /** The workspace that session trust is granted in. */
  workspaceKey(): string;
  now?: () => number;
  log?: (message: string, error?: unknown) => void;
}

interface InProgress {
  epoch: number;
  controller: AbortController;
  timer?: ReturnType<typeof setTimeout>;
}

export class AutomationRequestServer {
  readonly #deps: RequestServerDeps;
  readonly #now: () => number;
  readonly #inProgress = new Map<string, InProgress>();
  #chain: Promise<void> = Promise.resolve();
  #subscriptions: Unsubscribe[] = [];
  #lastEpoch = -1;
  #readySent = false;
  #running = false;

  constructor(deps: RequestServerDeps) {
    this.#deps = deps;
    this.#now = deps.now ?? Date.now;
  }

  get inProgressCount(): number {
    return this.#inProgress.size;
  }

  start(): Promise<void> {
    return this.#serialise(() => this.#start());
  }

  stop(): Promise<void> {
    return this.#serialise(() => this.#stop());
  }

  #serialise(step: () => Promise<void>): Promise<void> {
    const next = this.#chain.then(step);
    this.#chain = next.catch(() => undefined);
    return next;
  }

  async #start(): Promise<void> {
    const { port } = this.#deps;
    let statusEvents = 0;
    this.#running = true;
    try {
      this.#subscriptions.push(
        await port.onStatus((status) => {
          statusEvents += 1;
          this.#applyStatus(status);
        }),
        await port.onCancel((cancel) => this.#cancel(cancel)),
        await port.onRequest((payload) => void this.#handle(payload)),
      );
      const before = statusEvents;
      const status = await port.status();
      // A status event that arrived meanwhile is newer than this answer.
      if (statusEvents === before) this.#applyStatus(status);
      await port.setReady(true);
      this.#readySent = true;
    } catch (error) {
      await this.#stop();
      throw error;
    }
  }

  async #stop(): Promise<void> {
    this.#running = false;
    this.#deps.trust.revokeTrust();
    this.#cancelAll();
    for (const unsubscribe of this.#subscriptions.splice(0)) unsubscribe();
    if (this.#readySent) {
      this.#readySent = false;
      await this.#deps.port.setReady(false);
    }
  }

  #applyStatus(status: AutomationStatus): void {
    if (status.epoch < this.#lastEpoch) return;
    this.#lastEpoch = status.epoch;
    if (!status.enabled) this.#deps.trust.revokeTrust();
    if (!(status.enabled && status.ready)) this.#cancelAll();
  }

  #cancelAll(): void {
    for (const entry of this.#inProgress.values()) entry.controller.abort();
  }

  #cancel(cancel: AutomationCancel): void {
    const entry = this.#inProgress.get(cancel?.id);
    if (entry && entry.epoch === cancel.epoch) entry.controller.abort();
  }

  #arm(entry: InProgress, at: number): void {
    clearTimeout(entry.timer);
    entry.timer = setTimeout(() => entry.controller.abort(), Math.max(0, at - this.#now()));
  }

  async #handle(payload: unknown): Promise<void> {
    const request = parseAutomationRequest(payload);
    if (!request || !this.#running || this.#inProgress.has(request.id) || request.epoch < this.#lastEpoch) return;
    const entry: InProgress = { epoch: request.epoch, controller: new AbortController() };
    this.#inProgress.set(request.id, entry);
    this.#arm(entry, request.expiresAt);
    try {
      if (!(await this.#deps.port.claim(request.id, request.epoch))) return;
      await this.#answer(request, entry);
    } catch (error) {
      this.#log("An automation request could not be handled:", error);
    } finally {
      clearTimeout(entry.timer);
      this.#inProgress.delete(request.id);
    }
  }

  async #answer(request: AutomationRequest, entry: InProgress): Promise<void> {
    const { port } = this.#deps;
    const send = async (answer: Parameters<AutomationBridgePort["respond"]>[2]) => {
      try {
        await port.respond(request.id, request.epoch, answer);
      } catch (error) {
        if (answer.error === undefined) throw error;
      }
    };
    const refuse = (code: string, message: string) => send({ error: { code, message } });
    if (this.#inProgress.size > MAX_IN_PROGRESS) {
      return refuse("busy", "Velmar is already handling as many automation requests as it allows. Try again when one finishes.");
    }
    const isActive = this.#activityTest(request);
    if (!isActive()) return refuse("cancelled", "The originating AI request ended.");

    let deadline = request.expiresAt;
    if (this.#needsApproval(request)) {
      const outside = request.requestId === undefined;
      const attention = await port.requestAttention(request.id, request.epoch).catch(() => false);
      const waitsForUser = attention && outside;
      if (waitsForUser) clearTimeout(entry.timer);
      const outcome = await this.#deps.approvals.request(this.#approvalFor(request, waitsForUser), entry.controller.signal);
      if (outcome !== "allowed") return refuse(...REFUSALS[outcome]);
      if (waitsForUser) {
        deadline = this.#now() + DECIDED_DEADLINE_MS;
        this.#arm(entry, deadline);
      }
    }
    const origin: RequestOrigin | undefined =
      request.requestId !== undefined && request.owner !== undefined ? { requestId: request.requestId, owner: request.owner } : undefined;
    let result: unknown;
    try {
      result = await this.#deps.executor.execute(request.tool, request.arguments, {
        signal: entry.controller.signal, deadline, isActive, now: this.#now, ...(origin ? { origin } : {}),
      });
    } catch (failure) {
      if (!(failure instanceof McpAutomationError)) this.#log(`Automation tool ${request.tool} failed:`, failure);
      return send({ error: errorRecord(failure) });
    }
    await send({ result });
  }

  /** Outside requests are always active; a chat's while its run is; a request with half a chat identity never. */
  #activityTest(request: AutomationRequest): () => boolean {
    const { requestId, owner } = request;
    if (requestId === undefined && owner === undefined) return () => true;
    if (requestId === undefined || owner === undefined) return () => false;
    return () => this.#deps.isChatActive(requestId, owner);
  }

  #trustedSession(request: AutomationRequest): boolean {
    const { connection } = request;
    return connection !== undefined && this.#deps.trust.isTrusted(connection, this.#deps.workspaceKey());
  }

  #needsApproval(request: AutomationRequest): boolean {
    const outside = request.requestId === undefined && request.owner === undefined;
    if (outside && isSessionTrustable(request.tool, request.arguments) && this.#trustedSession(request)) return false;
    const ownerPath = !outside && typeof request.owner?.ownerPath === "string" ? request.owner.ownerPath : null;
    return toolNeedsApproval(request.tool, request.arguments, ownerPath);
  }

  #approvalFor(request: AutomationRequest, waitsForUser: boolean): PendingApproval {
    const outside = request.requestId === undefined;
    const trustable = isSessionTrustable(request.tool, request.arguments);
    const workspace = this.#deps.workspaceKey();
    const connection = outside ? request.connection : undefined;
    return {
      id: request.id,
      ...approvalWording(request.tool, request.arguments),
      ...(waitsForUser ? {} : { expiresAt: request.expiresAt - APPROVAL_MARGIN_MS }),
      ...(outside ? { client: request.client ?? "External MCP client" } : { requestId: request.requestId, owner: Object.freeze(structuredClone(request.owner)) }),
      // Without an identity from the core there is nothing to bind trust to, so it is never offered.
      ...(connection !== undefined && trustable && workspace !== "" ? { session: { connection, client: request.client ?? "External MCP client", workspace } } : {}),
      ...(connection !== undefined && !trustable && this.#trustedSession(request) ? { askedDespiteTrust: true } : {}),
    };
  }

  #log(message: string, error?: unknown): void {
    (this.#deps.log ?? console.error)(message, error);
  }
}
