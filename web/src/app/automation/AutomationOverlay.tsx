// The approval prompt and the trust strip, over the frame. Inert until an
// approval waits or a session is trusted. While the chat panel is open, the
// approvals of chat runs show there as cards instead.
import { useSyncExternalStore } from "react";
import { ApprovalPrompt, TrustIndicator } from "../../views/automation";
import type { ChatPanelState } from "../aiChat/chatServices";
import type { AutomationServing } from "./serving";

const NO_PANEL = { open: false, subscribe: () => () => undefined };

export interface AutomationOverlayProps {
  serving: AutomationServing;
  chatPanel?: Pick<ChatPanelState, "open" | "subscribe">;
  /** Opens the settings where trusted clients are listed and ended one by one. */
  onManageTrust(): void;
}

export function AutomationOverlay({ serving, chatPanel = NO_PANEL, onManageTrust }: AutomationOverlayProps) {
  const { approvals, trust } = serving;
  const all = useSyncExternalStore((l) => approvals.subscribeApprovals(l), () => approvals.pendingApprovals());
  const panelOpen = useSyncExternalStore((l) => chatPanel.subscribe(l), () => chatPanel.open);
  const pending = panelOpen ? all.filter((approval) => approval.requestId === undefined) : all;
  const sessions = useSyncExternalStore((l) => trust.subscribeTrust(l), () => trust.trustedSessions());
  const workspace = serving.workspaceKey();
  const first = pending[0];
  return (
    <>
      {first ? (
        <ApprovalPrompt
          key={first.id}
          approval={first}
          waiting={pending.length}
          onAllow={(id) => approvals.settleApproval(id, true)}
          onDecline={(id) => approvals.settleApproval(id, false)}
          onAllowForSession={(id) => approvals.allowForSession(id)}
        />
      ) : null}
      <TrustIndicator sessions={sessions.filter((s) => s.workspace === workspace)} onEndTrust={() => trust.revokeTrust()} onManage={onManageTrust} />
    </>
  );
}
