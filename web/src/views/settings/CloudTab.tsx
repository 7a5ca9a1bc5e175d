// The Cloud tab's "Velmar account": what the core says of this computer's
// sign-in, a running sign-in's code, and the buttons that start, cancel or
// end it. Everything is the core's; the tab only asks and shows.
import { useEffect, useSyncExternalStore } from "react";
import { accountStatusText, type CloudAccountStore } from "../../stores/cloudAccount";
import { Section } from "./controls";
import { platformWords } from "../../platform/platformWords";
import { CompanySection, type CompanyServices } from "./CompanySection";

export function CloudTab({ active, account, company }: { active: boolean; account: CloudAccountStore; company: CompanyServices }) {
  const state = useSyncExternalStore(
    (listener) => account.subscribe(listener),
    () => account.state,
  );
  useEffect(() => {
    if (!active) return;
    void account.refresh();
    return account.watch();
  }, [active, account]);
  const current = state.account;
  const busy = state.busy !== null;
  const working = current?.phase === "working" ? current : null;
  return (
    <>
      <Section title="Velmar account">
        <p className="settings-status cloud-account-status">{accountStatusText(current)}</p>
        <p className="settings-muted">Your company’s people, conversations and shared documents belong to its own team. Your local documents stay available when signed out.</p>
        {working?.confirmationCode ? (
          <p>
            Enter this code in the sign-in page: <strong>{working.confirmationCode}</strong>
          </p>
        ) : null}
        {state.error ? (
          <p className="settings-error" role="alert">
            {state.error}
          </p>
        ) : null}
        <div className="settings-actions-row">
          {working ? (
            <button type="button" className="dialog-button" disabled={busy} onClick={() => void account.cancel()}>
              {working.stage === "restoring" ? "Cancel account check" : "Cancel sign in"}
            </button>
          ) : current?.phase === "signed_in" ? (
            <button type="button" className="dialog-button" disabled={busy} onClick={() => void account.signOut()}>
              {`Sign out on ${platformWords.thisComputer}`}
            </button>
          ) : (
            <button type="button" className="dialog-button" disabled={current === null || current.phase === "unavailable" || busy} onClick={() => void account.start()}>
              {state.busy === "starting" ? "Starting…" : "Sign in"}
            </button>
          )}
          <button type="button" className="dialog-button" onClick={() => void account.refresh()}>
            Check account
          </button>
          {state.error?.includes("saved sign-in") ? (
            <button type="button" className="dialog-button" disabled={busy} onClick={() => void account.signOut()}>
              Retry sign out
            </button>
          ) : null}
        </div>
        {current?.phase === "signed_in" ? <p className="settings-muted">Signing in verifies your account. Encrypted chat and document sharing also require approved device setup.</p> : null}
      </Section>
      {current?.phase === "signed_in" && active ? <CompanySection port={company.port} writeClipboard={company.writeClipboard} /> : null}
    </>
  );
}
