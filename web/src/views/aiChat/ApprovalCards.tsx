// The changes chat runs wait to have approved, as cards below the log:
// which chat asks, what it will change, and the seconds left.
import { useEffect, useState } from "react";
import type { PendingApproval } from "../../stores/automation";
import type { ChatJob } from "../../stores/chatRuns";

export interface ApprovalCardsProps {
  approvals: readonly PendingApproval[];
  jobs: readonly ChatJob[];
  onAllow(id: string): void;
  onDecline(id: string): void;
  onOpenChat(job: ChatJob): void;
  now?: () => number;
}

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const documentName = (path: string) => fileName(path).replace(/\.(md|markdown)$/i, "");

function sourceLabel(approval: PendingApproval, job: ChatJob | undefined): string {
  if (job) return `From ${job.title} · ${documentName(job.owner.ownerPath)}`;
  const ownerPath = approval.owner?.ownerPath;
  return typeof ownerPath === "string" ? `From chat on ${fileName(ownerPath)}` : "From an external MCP client";
}

function useSeconds(now: () => number, running: boolean): number {
  const [time, setTime] = useState(now);
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setTime(now()), 1_000);
    return () => clearInterval(timer);
  }, [now, running]);
  return time;
}

export function ApprovalCards({ approvals, jobs, onAllow, onDecline, onOpenChat, now = Date.now }: ApprovalCardsProps) {
  const time = useSeconds(now, approvals.some((a) => a.expiresAt !== undefined));
  if (approvals.length === 0) return null;
  return (
    <ul className="ai-chat-approvals">
      {approvals.map((approval) => {
        const job = jobs.find((j) => j.requestId === approval.requestId);
        return (
          <li key={approval.id} className="ai-chat-approval" aria-label={`${approval.action}: ${approval.target}`}>
            <div className="ai-chat-approval-source">
              {sourceLabel(approval, job)}
              {approval.expiresAt !== undefined ? <span className="ai-chat-approval-seconds">{`${Math.ceil(Math.max(0, approval.expiresAt - time) / 1_000)}s`}</span> : null}
            </div>
            <p>
              <strong>{approval.action}</strong> <span title={approval.targetPath}>{approval.target}</span>
            </p>
            {approval.detail ? <p className="ai-chat-approval-detail">{approval.detail}</p> : null}
            <div className="ai-chat-row">
              <button type="button" onClick={() => onAllow(approval.id)}>
                Allow
              </button>
              <button type="button" onClick={() => onDecline(approval.id)}>
                Decline
              </button>
              {job ? (
                <button type="button" onClick={() => onOpenChat(job)}>
                  Open chat
                </button>
              ) : null}
            </div>
          </li>
        );
      })}
    </ul>
  );
}
