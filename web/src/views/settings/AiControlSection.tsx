// "AI control": the local automation bridge's switch, how an outside client
// connects, and the clients trusted for this session. Statuses carry an
// epoch; an older one never overrides a newer.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { Section, SwitchRow } from "./controls";
import { asMcpConnection, type McpConnection } from "./mcpConnection";
import { messageOf, type SettingsServices } from "./services";

interface McpStatus {
  supported: boolean;
  enabled: boolean;
  ready: boolean;
  epoch: number;
}

function asMcpStatus(value: unknown): McpStatus | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  return { supported: v.supported !== false, enabled: v.enabled === true, ready: v.ready === true, epoch: typeof v.epoch === "number" ? v.epoch : 0 };
}

export function statusLine(status: McpStatus | null): string {
  if (!status) return "Available in the desktop app.";
  if (!status.supported) return "Local AI control is unavailable on this platform.";
  if (!status.enabled) return "AI control is off.";
  if (!status.ready) return "Waiting for the workspace to finish loading.";
  return "Ready for a local MCP client.";
}

const lastComponent = (path: string) => path.replace(/\/+$/, "").split("/").pop() || path;

/** A text to copy as it is: shown whole, selectable, with its own Copy button. */
function CopyLine({ label, text }: { label: string; text: string }) {
  const [copied, setCopied] = useState<boolean | null>(null);
  useEffect(() => setCopied(null), [text]);
  const copy = () =>
    void (navigator.clipboard ? navigator.clipboard.writeText(text) : Promise.reject(new Error("no clipboard"))).then(
      () => setCopied(true),
      () => setCopied(false),
    );
  return (
    <div className="settings-copy-line">
      <div className="settings-row-label">{label}</div>
      <div className="settings-copy-line-value">
        <code>{text}</code>
        <button type="button" className="dialog-button" aria-label={`Copy ${label.toLowerCase()}`} onClick={copy}>
          {copied ? "Copied" : "Copy"}
        </button>
      </div>
      {copied === false ? <p className="settings-error" role="alert">Couldn't copy. Select the text to copy it.</p> : null}
    </div>
  );
}

export function AiControlSection({ services }: { services: Pick<SettingsServices, "mcp" | "trust"> }) {
  const [status, setStatus] = useState<McpStatus | null>(null);
  const [pending, setPending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [connection, setConnection] = useState<McpConnection | null>(null);
  const applied = useRef<McpStatus | null>(null);
  const trusts = useSyncExternalStore(
    (listener) => services.trust.subscribeTrust(listener),
    () => services.trust.trustedSessions(),
  );

  const apply = (next: McpStatus | null) => {
    if (!next || (applied.current && next.epoch < applied.current.epoch)) return;
    applied.current = next;
    setStatus(next);
  };

  useEffect(() => {
    let live = true;
    let eventArrived = false;
    let stop: (() => void) | null = null;
    void services.mcp
      .onStatus((value) => {
        if (!live) return;
        eventArrived = true;
        apply(asMcpStatus(value));
      })
      .then(
        (unlisten) => {
          if (live) stop = unlisten;
          else unlisten();
        },
        (reason: unknown) => console.info("AI control events unavailable:", reason),
      )
      .then(() => (live ? services.mcp.status() : null))
      .then(
        (value) => {
          // An event that came while the answer was on its way is newer than it.
          if (live && !eventArrived) apply(asMcpStatus(value));
        },
        (reason: unknown) => console.error("AI control:", reason),
      );
    return () => {
      live = false;
      stop?.();
    };
  }, [services]);

  // The command and socket stay the same for the session, so they load once.
  useEffect(() => {
    let live = true;
    services.mcp.connection().then(
      (value) => live && setConnection(asMcpConnection(value)),
      (reason: unknown) => console.error("AI control connection:", reason),
    );
    return () => {
      live = false;
    };
  }, [services]);

  const toggle = async () => {
    if (!status) return;
    setPending(true);
    setError(null);
    try {
      const next = asMcpStatus(await services.mcp.setEnabled(!status.enabled));
      apply(next);
      if (next && !next.enabled) services.trust.revokeTrust();
    } catch (reason) {
      setError(messageOf(reason, "Local AI control could not be changed."));
    } finally {
      setPending(false);
    }
  };

  return (
    <Section title="AI control">
      <SwitchRow
        label="Allow local AI control"
        description="Let connected MCP clients read and edit documents, notes, tasks, and Planner. Applies to this app session."
        checked={status?.enabled === true}
        disabled={pending || status === null || !status.supported}
        onChange={() => void toggle()}
      />
      <p className="settings-muted" aria-live="polite">
        {statusLine(status)}
      </p>
      {error ? (
        <p className="settings-error" role="alert">
          {error}
        </p>
      ) : null}
      {connection && status?.supported !== false ? (
        <div className="settings-mcp-connection">
          <CopyLine label="Client command" text={connection.commandLine} />
          <CopyLine label="Socket" text={connection.socketPath} />
          <p className="settings-muted">An MCP client runs this command to reach Velmar; it works while AI control is on.</p>
        </div>
      ) : null}
      {trusts.length > 0 ? (
        <div className="settings-trusts">
          <div className="settings-row-label">Trusted for this session</div>
          <ul>
            {trusts.map((trust) => (
              <li key={`${trust.connection}\n${trust.workspace}`}>
                <span>{`${trust.client} · ${lastComponent(trust.workspace)}`}</span>
                <button type="button" className="dialog-button" onClick={() => services.trust.revokeTrust(trust.connection, trust.workspace)}>
                  Revoke
                </button>
              </li>
            ))}
          </ul>
          <p className="settings-muted">Their changes don't ask for Allow, except deletes and archives. Quitting Velmar or turning AI control off ends this.</p>
        </div>
      ) : null}
    </Section>
  );
}
