import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { useAutomationRequests, type AutomationServing } from "../../../src/app/automation";
import { AutomationRequestServer } from "../../../src/app/automation/requestServer";
import { ApprovalStore, SessionTrustStore } from "../../../src/stores/automation";
import { mount } from "../../ui/dom";
import { FakeBridgePort } from "./fakeBridgePort";

function Serve({ serving, enabled }: { serving: AutomationServing; enabled: boolean }) {
  useAutomationRequests(serving, enabled);
  return null;
}

const settle = () => act(async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
});

describe("serving while the frame is ready", () => {
  it("starts only while enabled and stops when disabled or unmounted", async () => {
    const port = new FakeBridgePort();
    const trust = new SessionTrustStore();
    const approvals = new ApprovalStore(trust);
    const server = new AutomationRequestServer({
      port, approvals, trust, isChatActive: () => false, workspaceKey: () => "/w", executor: { execute: async () => null },
    });
    const serving = { server, approvals, trust, workspaceKey: () => "/w" };
    const view = mount(<Serve serving={serving} enabled={false} />);
    await settle();
    expect(port.readyCalls).toEqual([]);
    view.render(<Serve serving={serving} enabled />);
    await settle();
    expect(port.readyCalls).toEqual([true]);
    view.render(<Serve serving={serving} enabled={false} />);
    await settle();
    view.render(<Serve serving={serving} enabled />);
    await settle();
    view.unmount();
    await settle();
    expect(port.readyCalls).toEqual([true, false, true, false]);
    expect(port.listenerCount).toBe(0);
  });

  it("only logs when the bridge is not there (outside the desktop shell)", async () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const port = new FakeBridgePort();
    port.onStatus = async () => {
      throw new Error("no native callbacks");
    };
    const trust = new SessionTrustStore();
    const server = new AutomationRequestServer({
      port, approvals: new ApprovalStore(trust), trust, isChatActive: () => false, workspaceKey: () => "/w", executor: { execute: async () => null },
    });
    const view = mount(<Serve serving={{ server, approvals: new ApprovalStore(trust), trust, workspaceKey: () => "/w" }} enabled />);
    await settle();
    expect(info).toHaveBeenCalledWith("Automation requests are not served:", expect.any(Error));
    expect(port.readyCalls).toEqual([]);
    view.unmount();
  });
});
