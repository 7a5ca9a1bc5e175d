import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AutomationOverlay, type AutomationServing } from "../../../src/app/automation";
import { AutomationRequestServer } from "../../../src/app/automation/requestServer";
import { ChatPanelState } from "../../../src/app/aiChat/chatServices";
import { ApprovalStore, SessionTrustStore } from "../../../src/stores/automation";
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
  it("leaves a chat run's approval to the open chat panel, and shows it once the panel closes", async () => {
    view.unmount();
    const panel = new ChatPanelState();
    panel.setOpen(true);
    view = mount(<AutomationOverlay serving={serving} chatPanel={panel} onManageTrust={() => undefined} />);
    void serving.approvals.request({ id: "chat-1", requestId: "run-1", action: "Add note", target: "Plan" }, new AbortController().signal);
    await settle();
    expect(document.querySelector(".mcp-approval-prompt")).toBeNull();
    act(() => panel.setOpen(false));
    expect(document.querySelector(".mcp-approval-prompt")).not.toBeNull();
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
