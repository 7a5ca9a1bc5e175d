// Shows which clients may change this workspace without asking; a click opens
// the settings where each one's trust is managed, and "End trust" ends all of it at once.
import type { TrustedSession } from "../../stores/automation";
import "./automation.css";

export interface TrustIndicatorProps {
  /** Sessions trusted in the current workspace. */
  sessions: readonly TrustedSession[];
  onEndTrust(): void;
  /** Opens the settings that list and end each trusted client. */
  onManage(): void;
}

export function TrustIndicator({ sessions, onEndTrust, onManage }: TrustIndicatorProps) {
  if (sessions.length === 0) return null;
  const clients = [...new Set(sessions.map((s) => s.client))].join(", ");
  return (
    <div
      className="mcp-session-trust-indicator"
      role="status"
      aria-label={`Trusted for this session: ${clients}`}
      title={`${clients} can make changes without asking until Velmar quits or AI control turns off. Deletes and archives still ask. Click to manage.`}
    >
      <button type="button" className="mcp-session-trust-manage" onClick={onManage}>
        {`Trusted for this session: ${clients}`}
      </button>
      <button type="button" onClick={onEndTrust}>End trust</button>
    </div>
  );
}
