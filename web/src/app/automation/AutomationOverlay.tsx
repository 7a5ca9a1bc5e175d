// The approval prompt and the trust strip, over the frame. Inert until an
// approval waits or a session is trusted.
import { useSyncExternalStore } from "react";
import { ApprovalPrompt, TrustIndicator } from "../../views/automation";
import type { AutomationServing } from "./serving";

export function AutomationOverlay({ serving }: { serving: AutomationServing }) {
  const { approvals, trust } = serving;
  const pending = useSyncExternalStore((l) => approvals.subscribeApprovals(l), () => approvals.pendingApprovals());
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
      <TrustIndicator sessions={sessions.filter((s) => s.workspace === workspace)} onEndTrust={() => trust.revokeTrust()} />
    </>
  );
}
