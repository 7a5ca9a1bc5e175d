// The small notice of AI activity while the chat is closed: a change a chat
// waits to have approved, or how a chat's reply ended. Opening it leads to the
// chat; a reply's notice can be dismissed.
import "./automation.css";

export type ActivityNoticeKind = "approval" | "completed" | "interrupted" | "failed";

export interface ActivityNoticeProps {
  kind: ActivityNoticeKind;
  /** The document the chat belongs to; none for an outside client. */
  documentPath: string | null;
  chatTitle?: string;
  onOpen(): void;
  onDismiss(): void;
}

const LEADS: Record<ActivityNoticeKind, string> = {
  approval: "Change needs approval",
  completed: "Reply saved",
  interrupted: "Reply interrupted",
  failed: "Reply failed",
};

const documentName = (path: string) => path.slice(path.lastIndexOf("/") + 1).replace(/\.(md|markdown)$/i, "");

export function ActivityNotice({ kind, documentPath, chatTitle, onOpen, onDismiss }: ActivityNoticeProps) {
  const where = documentPath === null ? "External MCP client" : documentName(documentPath);
  const text = `${LEADS[kind]} · ${where}${chatTitle ? ` · ${chatTitle}` : ""}`;
  return (
    <div className="ai-activity-notice" role="status">
      <button type="button" className="ai-activity-notice__open" onClick={onOpen}>
        <span>{text}</span>
        <span className="ai-activity-notice__link">{kind === "approval" ? "Review" : "Open chat"}</span>
      </button>
      {kind === "approval" ? null : (
        <button type="button" className="ai-activity-notice__dismiss" aria-label="Dismiss AI notification" title="Dismiss AI notification" onClick={onDismiss}>
          ×
        </button>
      )}
    </div>
  );
}
