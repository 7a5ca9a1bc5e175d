// Shows which clients may change this workspace without asking, with the way
// to end that trust at once.
import type { TrustedSession } from "../../stores/automation";
import "./automation.css";

export interface TrustIndicatorProps {
  /** Sessions trusted in the current workspace. */
  sessions: readonly TrustedSession[];
  onEndTrust(): void;
}

export function TrustIndicator({ sessions, onEndTrust }: TrustIndicatorProps) {
  if (sessions.length === 0) return null;
  const clients = [...new Set(sessions.map((s) => s.client))].join(", ");
  return (
    <div
      className="mcp-session-trust-indicator"
      role="status"
      aria-label={`Trusted for this session: ${clients}`}
      title={`${clients} can make changes without asking until Velmar quits or AI control turns off. Deletes and archives still ask.`}
    >
      <span>{`Trusted for this session: ${clients}`}</span>
      <button type="button" onClick={onEndTrust}>End trust</button>
    </div>
  );
}
