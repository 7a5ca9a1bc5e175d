// The prompt for a change an AI tool asks to make: what it will do, to which
// document, with the text it will write. Escape declines; Allow takes the
// focus only when the window already had it, so a keystroke meant for another
// application never approves a change.
import { useEffect, useRef, useState } from "react";
import { ModalDialog } from "../../ui";
import type { PendingApproval } from "../../stores/automation";
import "./automation.css";

export interface ApprovalPromptProps {
  approval: PendingApproval;
  /** How many approvals wait, this one included. */
  waiting: number;
  onAllow(id: string): void;
  onDecline(id: string): void;
  onAllowForSession(id: string): void;
  /** The host may keep the focus off Allow (when a notice already drew attention). */
  focusAllow?: boolean;
  now?: () => number;
}

const TICK_MS = 1_000;

function sourceLabel(approval: PendingApproval): string {
  if (approval.client !== undefined) return approval.client;
  const ownerPath = approval.owner?.ownerPath;
  return typeof ownerPath === "string" ? `From chat on ${ownerPath.slice(ownerPath.lastIndexOf("/") + 1)}` : "External MCP client";
}

function useClock(now: () => number, running: boolean): number {
  const [time, setTime] = useState(now);
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setTime(now()), TICK_MS);
    return () => clearInterval(timer);
  }, [now, running]);
  return time;
}

export function ApprovalPrompt({ approval, waiting, onAllow, onDecline, onAllowForSession, focusAllow = true, now = Date.now }: ApprovalPromptProps) {
  const { id, expiresAt, session } = approval;
  const [shown] = useState(() => ({ at: now(), windowFocused: typeof document !== "undefined" && document.hasFocus() }));
  const time = useClock(now, expiresAt !== undefined);
  const left = expiresAt !== undefined ? Math.max(0, expiresAt - time) : null;
  const span = expiresAt !== undefined ? Math.max(1, expiresAt - shown.at) : 1;
  const client = approval.client ?? "External MCP client";
  const allow = useRef<HTMLButtonElement>(null);
  // Only as the prompt is first shown (the host keys it by approval), and after the dialog's own
  // effect has noted where the focus was, so closing hands it back there.
  useEffect(() => {
    if (focusAllow && shown.windowFocused) allow.current?.focus();
  }, []);
  return (
    <div className="dialog-overlay mcp-approval-overlay">
      <ModalDialog
        role="alertdialog"
        className="dialog mcp-approval-prompt"
        aria-label={`${approval.action}: ${approval.target}`}
        onRequestClose={() => onDecline(id)}
      >
        <header className="mcp-approval-header">
          <span className="mcp-approval-source">{sourceLabel(approval)}</span>
          {waiting > 1 ? <span className="mcp-approval-queue">{`1 of ${waiting}`}</span> : null}
          {left !== null ? <span className="mcp-approval-seconds">{`${Math.ceil(left / 1_000)}s`}</span> : null}
        </header>
        <p className="mcp-approval-action">
          <strong>{approval.action}</strong>
          {" "}
          <span className="mcp-approval-target" title={approval.targetPath}>{approval.target}</span>
        </p>
        {approval.targetPath ? <p className="mcp-approval-path">{approval.targetPath}</p> : null}
        {approval.detail ? <p className="mcp-approval-detail">{approval.detail}</p> : null}
        {approval.fullDetail ? (
          <details className="mcp-approval-full">
            <summary>Show the whole text</summary>
            <pre>{approval.fullDetail}</pre>
          </details>
        ) : null}
        {approval.askedDespiteTrust ? <p className="mcp-approval-note">Deletes and archives ask every time, even in a trusted session.</p> : null}
        <div className="dialog-actions">
          <button type="button" onClick={() => onDecline(id)}>Decline</button>
          {session ? (
            <button
              type="button"
              title={`Allow this and later changes from ${client} in this workspace until Velmar quits or AI control turns off. Deletes and archives still ask.`}
              onClick={() => onAllowForSession(id)}
            >
              Allow for this session
            </button>
          ) : null}
          <button type="button" className="dialog-button--primary" ref={allow} onClick={() => onAllow(id)}>
            Allow
          </button>
        </div>
        {left !== null ? (
          <div className="mcp-approval-progress" role="progressbar" aria-label="Time left to decide" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round((left / span) * 100)}>
            <div style={{ width: `${(left / span) * 100}%` }} />
          </div>
        ) : null}
      </ModalDialog>
    </div>
  );
}
