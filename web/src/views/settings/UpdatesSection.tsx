// "Updates": what the core says about new versions, a check on every visit
// and on request, and the install that closes the window to finish.
import { useEffect, useRef, useState } from "react";
import type { UpdateStatusStore } from "../../stores/updates";
import { Section } from "./controls";
import { updateHeadline } from "./updateTexts";
import { useUpdateStore } from "./useUpdateStore";

/** "Checking…" stays at least this long, so a quick answer still reads as a check. */
export const MIN_CHECKING_MS = 600;
const CHECK_LABELS = ["Check Now", "Checking…", "Up to Date"] as const;
type CheckLabel = (typeof CHECK_LABELS)[number];

export function UpdatesSection({ store, active }: { store: UpdateStatusStore; active: boolean }) {
  const state = useUpdateStore(store);
  const [label, setLabel] = useState<CheckLabel>("Check Now");
  // Each visit of the tab is one generation; a result from an earlier one is dropped.
  const visit = useRef(0);

  useEffect(() => {
    if (!active) return;
    const generation = ++visit.current;
    void store.check();
    return () => {
      if (visit.current === generation) visit.current++;
      setLabel("Check Now");
    };
  }, [active, store]);

  const checkNow = async () => {
    const generation = visit.current;
    const started = Date.now();
    setLabel("Checking…");
    await store.check();
    const remaining = MIN_CHECKING_MS - (Date.now() - started);
    if (remaining > 0) await new Promise((resolve) => setTimeout(resolve, remaining));
    if (visit.current !== generation) return;
    const after = store.state;
    const upToDate = after.error === null && after.status !== null && after.status.configured && after.status.available === null && after.status.error === null;
    setLabel(upToDate ? "Up to Date" : "Check Now");
  };

  const status = state.status;
  if (!status) {
    return (
      <Section title="Updates">
        <p className="settings-muted">Checking for updates…</p>
      </Section>
    );
  }
  const headline = updateHeadline(status, state.busy === "check");
  const offered = status.available && !status.installed ? status.available : null;
  const error = state.error ?? status.error;
  return (
    <Section title="Updates">
      <div className="settings-update">
        <div className="settings-update-text">
          <div className="settings-update-title">{headline.title}</div>
          {headline.detail ? <div className="settings-row-description">{headline.detail}</div> : null}
        </div>
        {status.configured ? (
          <div className="settings-update-actions">
            {offered ? (
              <button type="button" className="dialog-button dialog-button--primary" disabled={state.busy !== null} onClick={() => void store.install(offered.version)}>
                {state.busy === "install" ? "Installing…" : "Install and Restart"}
              </button>
            ) : null}
            <button
              type="button"
              className="dialog-button settings-check-button"
              aria-label={label}
              disabled={label !== "Check Now" || state.busy !== null}
              onClick={() => void checkNow()}
            >
              {CHECK_LABELS.map((text) => (
                <span key={text} className="settings-check-label" aria-hidden={text !== label} hidden={text !== label}>
                  {text}
                </span>
              ))}
            </button>
          </div>
        ) : null}
      </div>
      {offered && offered.notes ? <p className="settings-update-notes">{offered.notes}</p> : null}
      {error ? (
        <p className="settings-error" role="alert">
          {error}
        </p>
      ) : null}
      <p className="settings-muted">Updates are signed with Velmar’s release key and checked before anything is installed. Nothing installs without your click.</p>
    </Section>
  );
}
