import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AutomationOverlay, type AutomationServing } from "../../../src/app/automation";
import { AutomationRequestServer } from "../../../src/app/automation/requestServer";
import { ChatPanelState } from "../../../src/app/aiChat/chatServices";
import { ApprovalStore, SessionTrustStore } from "../../../src/stores/automation";
import type { ChatJob } from "../../../src/stores/chatRuns";
import { key, mount, type Mounted } from "../../ui/dom";
import { FakeBridgePort } from "./fakeBridgePort";

const WORKSPACE = "/home/me/Velmar";
let port: FakeBridgePort;
let serving: AutomationServing;
let view: Mounted;

const settle = () => act(async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
});
const button = (label: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === label) as HTMLButtonElement;
const ask = (id: string, connection = "peer-41") => {
  port.emitRequest({ id, tool: "velmar_add_note", arguments: { path: `${WORKSPACE}/Plan.md`, title: "Hi" }, epoch: 1, expiresAt: Date.now() + 120_000, client: "Editor Agent", connection });
  return settle();
};

beforeEach(async () => {
  vi.useFakeTimers({ now: Date.UTC(2026, 2, 4) });
  port = new FakeBridgePort();
  port.statusValue = { enabled: true, ready: true, epoch: 1 };
  const trust = new SessionTrustStore();
  const approvals = new ApprovalStore(trust);
  const server = new AutomationRequestServer({
    port, approvals, trust, isChatActive: () => false, workspaceKey: () => WORKSPACE, log: () => undefined,
    executor: { execute: async (tool) => ({ ran: tool }) },
  });
  serving = { server, approvals, trust, workspaceKey: () => WORKSPACE };
  await server.start();
  view = mount(<AutomationOverlay serving={serving} onManageTrust={() => undefined} />);
});
afterEach(async () => {
  view.unmount();
  await serving.server.stop();
  vi.useRealTimers();
});

describe("the frame's automation overlay", () => {
  function withChat(jobs: ChatJob[] = [], opens = true) {
    view.unmount();
    const panel = new ChatPanelState();
    const snapshot = { jobs };
    const runs = { subscribe: () => () => undefined, getSnapshot: () => snapshot };
    const openJob = vi.fn(async (_job: ChatJob) => {
      if (opens) panel.setOpen(true);
      return opens;
    });
    view = mount(<AutomationOverlay serving={serving} chat={{ panel, runs, openJob }} onManageTrust={() => undefined} />);
    return { panel, openJob };
  }
  const job = (requestId: string, state: ChatJob["state"], createdAt: number, title = "Trip ideas") =>
    ({ requestId, title, state, createdAt, owner: { ownerPath: `${WORKSPACE}/Plan.md`, conversationId: `c-${requestId}` } }) as unknown as ChatJob;
  const notice = () => document.querySelector<HTMLElement>(".ai-activity-notice");
  const chatApproval = { id: "chat-1", requestId: "run-1", owner: { ownerPath: `${WORKSPACE}/Plan.md` }, action: "Add note", target: "Plan" };

  it("opens the chat when a chat run's approval arrives and leaves the approval to its cards", async () => {
    const { panel } = withChat([job("run-1", "running", 1)]);
    void serving.approvals.request(chatApproval, new AbortController().signal);
    await settle();
    expect(panel.open).toBe(true);
    expect([document.querySelector(".mcp-approval-prompt"), notice()]).toEqual([null, null]);
  });

  it("shows a chat's approval as a notice while the chat is closed; Review opens its chat", async () => {
    const { panel, openJob } = withChat([job("run-1", "running", 1)]);
    void serving.approvals.request(chatApproval, new AbortController().signal);
    await settle();
    act(() => panel.setOpen(false));
    expect(document.querySelector(".mcp-approval-prompt")).toBeNull();
    expect(notice()!.textContent).toBe("Change needs approval · Plan · Trip ideasReview");
    expect(notice()!.querySelector("[aria-label='Dismiss AI notification']")).toBeNull();
    act(() => notice()!.querySelector<HTMLButtonElement>(".ai-activity-notice__open")!.click());
    expect(openJob.mock.calls.map(([shown]) => shown.requestId)).toEqual(["run-1"]);
  });

  it.each([
    ["completed", "Reply saved"],
    ["interrupted", "Reply interrupted"],
    ["failed", "Reply failed"],
  ] as const)("tells of the newest %s reply while the chat is closed, until dismissed", (state, lead) => {
    const { openJob } = withChat([job("run-0", "completed", 1, "Older"), job("run-2", state, 5), job("run-3", "running", 9)], false);
    expect(notice()!.textContent).toBe(`${lead} · Plan · Trip ideasOpen chat×`);
    act(() => notice()!.querySelector<HTMLButtonElement>(".ai-activity-notice__open")!.click());
    expect(openJob.mock.calls.map(([shown]) => shown.requestId)).toEqual(["run-2"]);
    act(() => notice()!.querySelector<HTMLButtonElement>("[aria-label='Dismiss AI notification']")!.click());
    expect(notice()!.textContent).toBe("Reply saved · Plan · OlderOpen chat×");
  });

  it.each([
    ["stays away once opened", true, null],
    ["stays when another navigation replaced its owner", false, "Reply saved · Plan · Trip ideasOpen chat×"],
  ])("a reply's notice %s, after the chat closes again", async (_case, opens, after) => {
    const { panel } = withChat([job("run-2", "completed", 5)], opens);
    act(() => notice()!.querySelector<HTMLButtonElement>(".ai-activity-notice__open")!.click());
    await settle();
    act(() => panel.setOpen(false));
    expect(notice()?.textContent ?? null).toBe(after);
  });

  it("tells of a reply whose approval was reviewed from its notice once it ends", async () => {
    const jobs = [job("run-1", "running", 1)];
    const { panel } = withChat(jobs);
    void serving.approvals.request(chatApproval, new AbortController().signal);
    await settle();
    act(() => panel.setOpen(false));
    act(() => notice()!.querySelector<HTMLButtonElement>(".ai-activity-notice__open")!.click());
    await settle();
    jobs[0] = job("run-1", "completed", 1);
    serving.approvals.settleApproval("chat-1", true);
    await settle();
    act(() => panel.setOpen(false));
    expect(notice()!.textContent).toBe("Reply saved · Plan · Trip ideasOpen chat×");
  });

  it("keeps an outside client's approval in the prompt, whether or not the chat is open", async () => {
    const { panel } = withChat([job("run-2", "completed", 5)]);
    await ask("r1");
    expect([document.querySelector(".mcp-approval-prompt") !== null, notice()]).toEqual([true, null]);
    expect(panel.open).toBe(false);
  });

  it("as the AI notice, leaves the focus off Allow even in a focused window, so a key meant for the page cannot approve", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    await ask("r1");
    const prompt = document.querySelector(".mcp-approval-prompt")!;
    expect(document.activeElement).not.toBe(button("Allow"));
    expect(prompt.contains(document.activeElement)).toBe(true);
  });

  it("shows nothing until an approval waits", () => {
    expect(view.host.innerHTML).toBe("");
  });

  it("answers the request the user allows, then the next waiting one shows", async () => {
    await ask("r1");
    await ask("r2");
    expect(document.querySelector(".mcp-approval-queue")!.textContent).toBe("1 of 2");
    act(() => button("Allow").click());
    await settle();
    expect(port.answerOf("r1")).toEqual({ result: { ran: "velmar_add_note" } });
    key(document.querySelector(".mcp-approval-prompt")!, "Escape");
    await settle();
    expect(port.answerOf("r2")?.error?.code).toBe("declined");
    expect(document.querySelector(".mcp-approval-prompt")).toBeNull();
  });

  it("shows the trust strip after Allow for this session, and ending it asks again", async () => {
    await ask("r1");
    act(() => button("Allow for this session").click());
    await settle();
    expect(document.querySelector(".mcp-session-trust-indicator")!.getAttribute("aria-label")).toBe("Trusted for this session: Editor Agent");
    act(() => button("End trust").click());
    expect(document.querySelector(".mcp-session-trust-indicator")).toBeNull();
    await ask("r2");
    expect(document.querySelector(".mcp-approval-prompt")).not.toBeNull();
  });
});
