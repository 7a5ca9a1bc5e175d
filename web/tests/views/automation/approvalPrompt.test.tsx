import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApprovalPrompt, TrustIndicator } from "../../../src/views/automation";
import type { PendingApproval } from "../../../src/stores/automation";
import { key, mount, type Mounted } from "../../ui/dom";

const NOW = Date.UTC(2026, 2, 4, 9, 0);
const approval = (extra: Partial<PendingApproval> = {}): PendingApproval => ({
  id: "r1", action: "Add note", target: "Plan.md", targetPath: "/home/me/Plan.md", detail: "Call the printer",
  client: "Editor Agent", expiresAt: NOW + 10_000, ...extra,
});

let mounted: Mounted | null;
let calls: string[];
const handlers = {
  onAllow: (id: string) => void calls.push(`allow ${id}`),
  onDecline: (id: string) => void calls.push(`decline ${id}`),
  onAllowForSession: (id: string) => void calls.push(`session ${id}`),
};
const show = (a = approval(), extra: { focusAllow?: boolean } = {}) =>
  (mounted = mount(<ApprovalPrompt approval={a} waiting={1} now={() => Date.now()} {...handlers} {...extra} />));
const dialog = () => document.querySelector<HTMLElement>(".mcp-approval-prompt")!;
const button = (label: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === label) as HTMLButtonElement | undefined;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  calls = [];
  mounted = null;
});
afterEach(() => {
  mounted?.unmount();
  vi.useRealTimers();
});

describe("approval prompt", () => {
  it("is an alert dialog named by its action and target, showing what will be written", () => {
    show();
    expect(dialog().getAttribute("role")).toBe("alertdialog");
    expect(dialog().getAttribute("aria-label")).toBe("Add note: Plan.md");
    expect(dialog().textContent).toContain("Editor Agent");
    expect(dialog().textContent).toContain("/home/me/Plan.md");
    expect(dialog().textContent).toContain("Call the printer");
  });

  it("gives Allow the focus when the window has it", () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    show();
    expect(document.activeElement).toBe(button("Allow"));
  });

  it.each([
    ["the window does not have the focus", false, true],
    ["the host keeps the focus off Allow", true, false],
  ])("keeps the focus off Allow when %s", (_name, windowFocused, focusAllow) => {
    vi.spyOn(document, "hasFocus").mockReturnValue(windowFocused);
    show(approval(), { focusAllow });
    expect(document.activeElement).not.toBe(button("Allow"));
    expect(dialog().contains(document.activeElement)).toBe(true);
  });

  it("declines on Escape", () => {
    show();
    key(dialog(), "Escape");
    expect(calls).toEqual(["decline r1"]);
  });

  it("keeps Tab inside the prompt", () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    show(approval({ session: { connection: "peer-41", client: "Editor Agent", workspace: "/home/me" } }));
    expect(document.activeElement).toBe(button("Allow"));
    key(document.activeElement!, "Tab");
    expect(document.activeElement).toBe(button("Decline"));
    key(document.activeElement!, "Tab", { shiftKey: true });
    expect(document.activeElement).toBe(button("Allow"));
  });

  it("hands the focus back when it closes", () => {
    const before = document.body.appendChild(document.createElement("button"));
    before.focus();
    show();
    mounted!.unmount();
    mounted = null;
    expect(document.activeElement).toBe(before);
    before.remove();
  });

  it("offers the session only when it may cover the change, saying what it allows", () => {
    show();
    expect(button("Allow for this session")).toBeUndefined();
    mounted!.unmount();
    show(approval({ session: { connection: "peer-41", client: "Editor Agent", workspace: "/home/me" } }));
    const session = button("Allow for this session")!;
    expect(session.title).toBe("Allow this and later changes from Editor Agent in this workspace until Velmar quits or AI control turns off. Deletes and archives still ask.");
    act(() => session.click());
    act(() => button("Allow")!.click());
    expect(calls).toEqual(["session r1", "allow r1"]);
  });

  it("says a delete still asks in a trusted session", () => {
    show(approval({ action: "Move note to trash", askedDespiteTrust: true }));
    expect(dialog().textContent).toContain("Deletes and archives ask every time, even in a trusted session.");
  });

  it("counts down the seconds left, rounded up", () => {
    show();
    const seconds = () => document.querySelector(".mcp-approval-seconds")!.textContent;
    expect(seconds()).toBe("10s");
    act(() => void vi.advanceTimersByTime(1_500));
    expect(seconds()).toBe("9s");
    expect(document.querySelector("[role=progressbar]")!.getAttribute("aria-valuenow")).toBe("90");
  });

  it("shows no countdown while the user may take their time", () => {
    show(approval({ expiresAt: undefined }));
    expect(document.querySelector(".mcp-approval-seconds")).toBeNull();
    expect(document.querySelector("[role=progressbar]")).toBeNull();
  });

  it("keeps the whole text of a cut detail one click away", () => {
    show(approval({ detail: `${"a".repeat(139)}…`, fullDetail: "a".repeat(400) }));
    expect(document.querySelector(".mcp-approval-full pre")!.textContent).toHaveLength(400);
  });
});

describe("trust indicator", () => {
  it("is absent without trust, names the trusted clients, opens their management on a click and ends trust from its button", () => {
    mounted = mount(<TrustIndicator sessions={[]} onEndTrust={() => undefined} onManage={() => undefined} />);
    expect(document.querySelector(".mcp-session-trust-indicator")).toBeNull();
    const end = vi.fn();
    const manage = vi.fn();
    mounted.render(
      <TrustIndicator
        sessions={[
          { connection: "a", client: "Editor Agent", workspace: "/w", since: NOW },
          { connection: "b", client: "Editor Agent", workspace: "/w", since: NOW },
          { connection: "c", client: "Notes Bot", workspace: "/w", since: NOW },
        ]}
        onEndTrust={end}
        onManage={manage}
      />,
    );
    const strip = document.querySelector<HTMLElement>(".mcp-session-trust-indicator")!;
    expect(strip.getAttribute("aria-label")).toBe("Trusted for this session: Editor Agent, Notes Bot");
    expect(strip.title).toBe(
      "Editor Agent, Notes Bot can make changes without asking until Velmar quits or AI control turns off. Deletes and archives still ask. Click to manage.",
    );
    act(() => strip.querySelector<HTMLButtonElement>(".mcp-session-trust-manage")!.click());
    expect([manage.mock.calls.length, end.mock.calls.length]).toEqual([1, 0]);
    act(() => [...strip.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "End trust")!.click());
    expect(end).toHaveBeenCalledOnce();
  });
});
