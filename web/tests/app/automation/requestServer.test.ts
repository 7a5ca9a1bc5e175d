// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AutomationRequestServer, MAX_IN_PROGRESS } from "../../../src/app/automation/requestServer";
import { ApprovalStore, McpAutomationError, SessionTrustStore, type ExecuteOptions } from "../../../src/stores/automation";
import { FakeBridgePort } from "./fakeBridgePort";

const NOW = Date.UTC(2026, 2, 4, 9, 0);
const WORKSPACE = "/home/me/Velmar";
const DOC = `${WORKSPACE}/Plan.md`;

let port: FakeBridgePort;
let trust: SessionTrustStore;
let approvals: ApprovalStore;
let server: AutomationRequestServer;
let executed: { tool: string; args: unknown; options: ExecuteOptions }[];
let executorFailure: unknown;
let chatActive: boolean;

function makeServer(on = port, store = approvals, trustStore = trust) {
  return new AutomationRequestServer({
    port: on,
    approvals: store,
    trust: trustStore,
    executor: {
      async execute(tool, args, options = {}) {
        executed.push({ tool, args, options });
        if (executorFailure) throw executorFailure;
        return { ran: tool };
      },
    },
    isChatActive: () => chatActive,
    workspaceKey: () => WORKSPACE,
    now: () => Date.now(),
    log: () => undefined,
  });
}

const settle = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};

let counter = 0;
function request(tool: string, args: Record<string, unknown>, extra: Record<string, unknown> = {}) {
  counter += 1;
  return { id: `r${counter}`, tool, arguments: args, epoch: port.statusValue.epoch, expiresAt: Date.now() + 120_000, ...extra };
}
const outside = (extra: Record<string, unknown> = {}) => ({ client: "Editor Agent", connection: "peer-41", ...extra });
const addNote = () => ({ path: DOC, title: "Call the printer" });

async function send(payload: ReturnType<typeof request>) {
  port.emitRequest(payload);
  await settle();
  return payload.id;
}

beforeEach(async () => {
  vi.useFakeTimers({ now: NOW });
  counter = 0;
  executed = [];
  executorFailure = undefined;
  chatActive = true;
  port = new FakeBridgePort();
  port.statusValue = { enabled: true, ready: true, epoch: 1 };
  trust = new SessionTrustStore();
  approvals = new ApprovalStore(trust, () => Date.now());
  server = makeServer();
  await server.start();
});
afterEach(async () => {
  await server.stop();
  vi.useRealTimers();
});

describe("starting and stopping", () => {
  it("says it is ready once subscribed, and takes everything back on stop", async () => {
    expect(port.readyCalls).toEqual([true]);
    expect(port.listenerCount).toBe(3);
    await server.stop();
    expect(port.readyCalls).toEqual([true, false]);
    expect(port.listenerCount).toBe(0);
  });

  it("lets a status event that arrives during the first status read win over the reply", async () => {
    await server.stop();
    trust.grant({ connection: "peer-41", client: "Editor Agent", workspace: WORKSPACE }, NOW);
    port.duringStatus = () => {
      port.emitStatus({ enabled: true, ready: true, epoch: 2 });
      port.statusValue = { enabled: false, ready: false, epoch: 2 };
    };
    const again = makeServer();
    await again.start();
    // The stale reply said "disabled"; applying it would have cleared the trust.
    expect(trust.isTrusted("peer-41", WORKSPACE)).toBe(true);
    await again.stop();
  });

  it("applies the first status reply when no event came first", async () => {
    await server.stop();
    trust.grant({ connection: "peer-41", client: "Editor Agent", workspace: WORKSPACE }, NOW);
    port.statusValue = { enabled: false, ready: false, epoch: 2 };
    const again = makeServer();
    await again.start();
    expect(trust.trustedSessions()).toEqual([]);
    await again.stop();
  });

  it("runs a restart only after the stop before it has finished", async () => {
    const order: string[] = [];
    const realSetReady = port.setReady.bind(port);
    port.setReady = async (ready) => {
      order.push(`ready:${ready}`);
      await Promise.resolve();
      return realSetReady(ready);
    };
    void server.stop();
    await server.start();
    expect(order).toEqual(["ready:false", "ready:true"]);
  });
});

describe("claiming", () => {
  it("lets exactly one of two windows claim and answer a request", async () => {
    const second = makeServer(port, new ApprovalStore(trust), trust);
    await second.start();
    const id = await send(request("velmar_get_workspace", {}, outside()));
    expect(executed).toHaveLength(1);
    expect(port.answers.filter((a) => a.id === id)).toHaveLength(1);
    await second.stop();
  });

  it("ignores a repeated event for a request it is already handling", async () => {
    const payload = request("velmar_add_note", addNote(), outside());
    await send(payload);
    await send(payload);
    expect(approvals.pendingApprovals()).toHaveLength(1);
  });

  it("does not claim a request of an epoch older than the last status", async () => {
    port.emitStatus({ enabled: true, ready: true, epoch: 2 });
    const stale = { ...request("velmar_get_workspace", {}), epoch: 1 };
    await send(stale);
    expect(port.claimed.has(stale.id)).toBe(false);
    expect(executed).toEqual([]);
  });

  it("does nothing when the claim is refused", async () => {
    const payload = request("velmar_get_workspace", {});
    port.claimed.add(payload.id);
    await send(payload);
    expect(executed).toEqual([]);
    expect(port.answers).toEqual([]);
  });

  it.each([
    ["no id", { tool: "velmar_get_workspace", arguments: {}, epoch: 1, expiresAt: NOW + 1 }],
    ["arguments not an object", { id: "x", tool: "velmar_get_workspace", arguments: [], epoch: 1, expiresAt: NOW + 1 }],
    ["epoch not a number", { id: "x", tool: "velmar_get_workspace", arguments: {}, epoch: "1", expiresAt: NOW + 1 }],
    ["owner not an object", { id: "x", tool: "velmar_get_workspace", arguments: {}, epoch: 1, expiresAt: NOW + 1, requestId: "q", owner: "me" }],
  ])("drops a malformed request (%s) before claiming it", async (_name, payload) => {
    port.emitRequest(payload);
    await settle();
    expect(port.claimed.size).toBe(0);
  });
});

describe("approval", () => {
  it("runs a read-only tool without asking", async () => {
    const id = await send(request("velmar_read_document", { path: DOC }, outside()));
    expect(approvals.pendingApprovals()).toEqual([]);
    expect(port.answerOf(id)).toEqual({ result: { ran: "velmar_read_document" } });
  });

  it("shows what will change, and runs the tool once allowed", async () => {
    const id = await send(request("velmar_add_note", addNote(), outside()));
    expect(executed).toEqual([]);
    expect(approvals.pendingApprovals()).toEqual([
      expect.objectContaining({ id, action: "Add note", target: "Plan.md", targetPath: DOC, detail: "Call the printer", client: "Editor Agent", expiresAt: NOW + 119_000 }),
    ]);
    approvals.settleApproval(id, true);
    await settle();
    expect(executed.map((e) => e.tool)).toEqual(["velmar_add_note"]);
    expect(executed[0]!.options.deadline).toBe(NOW + 120_000);
    expect(port.answerOf(id)).toEqual({ result: { ran: "velmar_add_note" } });
  });

  it("answers a decline without running the tool", async () => {
    const id = await send(request("velmar_add_note", addNote(), outside()));
    approvals.settleApproval(id, false);
    await settle();
    expect(executed).toEqual([]);
    expect(port.answerOf(id)?.error).toEqual({
      code: "declined", message: "The user declined this change in Velmar. Nothing was changed; do not retry unless asked.",
    });
  });

  it("times the approval out one second before the request expires", async () => {
    const id = await send(request("velmar_add_note", addNote(), outside()));
    await vi.advanceTimersByTimeAsync(118_999);
    expect(approvals.pendingApprovals()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(approvals.pendingApprovals()).toEqual([]);
    expect(port.answerOf(id)?.error?.code).toBe("approval_timeout");
    expect(executed).toEqual([]);
  });

  it("lets the user take their time once the core drew attention to an outside request, then gives a fresh deadline", async () => {
    port.attentionAnswer = true;
    const id = await send(request("velmar_add_note", addNote(), outside()));
    expect(port.attention).toEqual([id]);
    expect(approvals.pendingApprovals()[0]!.expiresAt).toBeUndefined();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(approvals.pendingApprovals()).toHaveLength(1);
    approvals.settleApproval(id, true);
    await settle();
    expect(executed[0]!.options.deadline).toBe(Date.now() + 120_000);
  });

  it("keeps a chat request's expiry even when the core drew attention", async () => {
    port.attentionAnswer = true;
    const id = await send(request("velmar_add_note", addNote(), { requestId: "chat-1", owner: { ownerPath: `${WORKSPACE}/Other.md` } }));
    expect(approvals.pendingApprovals()[0]).toEqual(expect.objectContaining({ expiresAt: NOW + 119_000, requestId: "chat-1" }));
    await vi.advanceTimersByTimeAsync(119_000);
    await settle();
    expect(port.answerOf(id)?.error?.code).toBe("approval_timeout");
  });

  it("lets a chat make creations for its own document without asking, and asks for another document", async () => {
    const chat = { requestId: "chat-1", owner: { ownerPath: DOC } };
    const own = await send(request("velmar_save_design", { ownerPath: DOC, title: "Poster", html: "" }, chat));
    expect(port.answerOf(own)).toEqual({ result: { ran: "velmar_save_design" } });
    expect(executed[0]!.options.origin).toEqual({ requestId: "chat-1", owner: { ownerPath: DOC } });
    await send(request("velmar_save_design", { ownerPath: `${WORKSPACE}/Other.md`, title: "Poster", html: "" }, chat));
    expect(approvals.pendingApprovals()).toEqual([expect.objectContaining({ action: "Create in Canvas", target: "Other.md" })]);
  });

  it.each([
    ["the chat run ended", { requestId: "chat-1", owner: { ownerPath: DOC } }, false],
    ["only a request id", { requestId: "chat-1" }, true],
    ["only an owner", { owner: { ownerPath: DOC } }, true],
  ])("refuses a request whose chat is not running (%s)", async (_name, extra, active) => {
    chatActive = active;
    const id = await send(request("velmar_read_document", { path: DOC }, extra));
    expect(port.answerOf(id)?.error).toEqual({ code: "cancelled", message: "The originating AI request ended." });
    expect(executed).toEqual([]);
  });

  it("answers a failing tool with its code, and a code outside the tools' shape as operation_failed", async () => {
    executorFailure = new McpAutomationError("stale_version", "Read it again.");
    const first = await send(request("velmar_read_document", { path: DOC }));
    expect(port.answerOf(first)?.error).toEqual({ code: "stale_version", message: "Read it again." });
    executorFailure = Object.assign(new Error("boom"), { code: "Disk_Full" });
    const second = await send(request("velmar_read_document", { path: DOC }));
    expect(port.answerOf(second)?.error).toEqual({ code: "operation_failed", message: "boom" });
  });
});

describe("session trust", () => {
  it("covers later changes from the same connection in this workspace, but never a delete", async () => {
    const first = await send(request("velmar_add_note", addNote(), outside()));
    expect(approvals.pendingApprovals()[0]!.session).toEqual({ connection: "peer-41", client: "Editor Agent", workspace: WORKSPACE });
    approvals.allowForSession(first);
    await settle();
    expect(port.answerOf(first)).toEqual({ result: { ran: "velmar_add_note" } });

    const second = await send(request("velmar_add_task", { path: DOC, content: "Print" }, outside()));
    expect(port.answerOf(second)).toEqual({ result: { ran: "velmar_add_task" } });

    await send(request("velmar_update_note", { path: DOC, expectedVersion: "v", noteId: "n1", patch: { deleted: true } }, outside()));
    expect(approvals.pendingApprovals()).toEqual([
      expect.objectContaining({ action: "Move note to trash", askedDespiteTrust: true }),
    ]);
    expect(approvals.pendingApprovals()[0]!.session).toBeUndefined();
  });

  it("is bound to the connection, not to the name a client gives itself", async () => {
    approvals.allowForSession(await send(request("velmar_add_note", addNote(), outside())));
    await settle();
    await send(request("velmar_add_note", addNote(), outside({ connection: "peer-99" })));
    expect(approvals.pendingApprovals()).toHaveLength(1);
  });

  it("is never offered to a client the core gave no identity", async () => {
    await send(request("velmar_add_note", addNote(), { client: "Editor Agent" }));
    expect(approvals.pendingApprovals()[0]!.session).toBeUndefined();
  });

  it("allows the other waiting changes of that connection at once", async () => {
    const a = await send(request("velmar_add_note", addNote(), outside()));
    const b = await send(request("velmar_add_task", { path: DOC, content: "Print" }, outside()));
    const other = await send(request("velmar_add_task", { path: DOC, content: "Print" }, outside({ connection: "peer-7" })));
    approvals.allowForSession(a);
    await settle();
    expect([port.answerOf(a), port.answerOf(b)]).toEqual([{ result: { ran: "velmar_add_note" } }, { result: { ran: "velmar_add_task" } }]);
    expect(port.answerOf(other)).toBeUndefined();
    expect(approvals.pendingApprovals().map((p) => p.id)).toEqual([other]);
  });

  it("ends when the loop restarts and when automation is reported off", async () => {
    approvals.allowForSession(await send(request("velmar_add_note", addNote(), outside())));
    await settle();
    await server.stop();
    await server.start();
    await send(request("velmar_add_note", addNote(), outside()));
    expect(approvals.pendingApprovals()).toHaveLength(1);

    trust.grant({ connection: "peer-41", client: "Editor Agent", workspace: WORKSPACE }, NOW);
    port.emitStatus({ enabled: false, ready: false, epoch: 2 });
    expect(trust.trustedSessions()).toEqual([]);
  });
});

describe("cancellation", () => {
  it("ends a waiting approval on mcp-cancel of the same epoch, and ignores another epoch", async () => {
    const id = await send(request("velmar_add_note", addNote(), outside()));
    port.emitCancel({ id, epoch: 7 });
    await settle();
    expect(approvals.pendingApprovals()).toHaveLength(1);
    port.emitCancel({ id, epoch: 1 });
    await settle();
    expect(approvals.pendingApprovals()).toEqual([]);
    expect(port.answerOf(id)?.error?.code).toBe("cancelled");
    expect(executed).toEqual([]);
  });

  it("cancels everything in progress when the core is no longer ready, and on stop", async () => {
    await send(request("velmar_add_note", addNote(), outside()));
    port.emitStatus({ enabled: true, ready: false, epoch: 1 });
    await settle();
    expect(approvals.pendingApprovals()).toEqual([]);
    port.emitStatus({ enabled: true, ready: true, epoch: 1 });
    await send(request("velmar_add_note", addNote(), outside()));
    await server.stop();
    await settle();
    expect(approvals.pendingApprovals()).toEqual([]);
    expect(server.inProgressCount).toBe(0);
  });

  it("aborts the running tool's signal when the request expires", async () => {
    await server.stop();
    let release!: () => void;
    let signal: AbortSignal | undefined;
    const slow = new AutomationRequestServer({
      port, approvals, trust, isChatActive: () => true, workspaceKey: () => WORKSPACE, now: () => Date.now(), log: () => undefined,
      executor: {
        async execute(_tool, _args, options = {}) {
          signal = options.signal;
          await new Promise<void>((resolve) => (release = resolve));
          return null;
        },
      },
    });
    await slow.start();
    await send(request("velmar_read_document", { path: DOC }));
    expect(signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(signal?.aborted).toBe(true);
    release();
    await slow.stop();
  });
});

describe("pending limit", () => {
  it(`answers busy beyond ${MAX_IN_PROGRESS} requests in progress`, async () => {
    const ids: string[] = [];
    for (let i = 0; i <= MAX_IN_PROGRESS; i++) ids.push(await send(request("velmar_add_note", addNote(), outside())));
    expect(approvals.pendingApprovals()).toHaveLength(MAX_IN_PROGRESS);
    expect(port.answerOf(ids[MAX_IN_PROGRESS]!)?.error?.code).toBe("busy");
  });
});
