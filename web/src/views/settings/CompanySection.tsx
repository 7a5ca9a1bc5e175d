// "Your companies": the companies the core confirms for the signed-in user,
// creating one, the received invitations and the selected company. The store
// lives as long as the section.
import { useState } from "react";
import { MAX_COMPANIES, MAX_NAME } from "../../model/company";
import { CompanyStore, takingTurns, type CompanyPort } from "../../stores/company";
import { Section } from "./controls";
import { CopyButton, Failure, Name, useOwnedStore, useStoreState, type WriteClipboard } from "./companyParts";
import { SelectedCompany } from "./SelectedCompany";

export interface CompanyServices {
  port: CompanyPort;
  writeClipboard: WriteClipboard;
}

export function CompanySection({ port, writeClipboard }: CompanyServices) {
  // The section's stores share the core's one running request.
  const [shared] = useState(() => takingTurns(port));
  const store = useOwnedStore(() => new CompanyStore(shared), (owned) => void owned.refresh());
  return store ? <Companies store={store} port={shared} writeClipboard={writeClipboard} /> : <p className="settings-status">Checking companies…</p>;
}

function Companies({ store, port, writeClipboard }: CompanyServices & { store: CompanyStore }) {
  const state = useStoreState(store);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState("");
  const [memberName, setMemberName] = useState("");
  const busy = state.busy !== null;
  const create = async () => {
    if (await store.create(name, memberName)) {
      setCreating(false);
      setName("");
      setMemberName("");
    }
  };
  if (!state.loaded && state.busy === "checking") return <p className="settings-status">Checking companies…</p>;
  return (
    <Section title="Your companies">
      <p className="settings-muted">Choose the company whose people and conversations you want to open.</p>
      <Failure text={state.error} />
      {state.notice ? <p className="settings-muted" role="status">{state.notice}</p> : null}
      {busy ? <p className="settings-status">Checking company membership…</p> : null}
      {state.loaded && state.companies.length === 0 ? (
        <p className="settings-muted">You have not joined a company yet. Create one or ask its administrator for an invitation.</p>
      ) : null}
      <ul className="company-list">
        {state.companies.map((company) => (
          <li key={company.id}>
            <Name>{company.name}</Name>
            {` · ${company.role}`}
            {state.selected?.companyId === company.id ? (
              <span className="settings-muted"> Selected</span>
            ) : (
              <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.select(company.id)}>Select</button>
            )}
          </li>
        ))}
      </ul>
      <div className="settings-actions-row">
        <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.refresh()}>Check companies</button>
        <button type="button" className="dialog-button" disabled={!state.loaded || (!creating && state.companies.length >= MAX_COMPANIES)} onClick={() => setCreating(!creating)}>
          {creating ? "Cancel creation" : "Create company"}
        </button>
        <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.checkInvitations()}>Check invitations</button>
        {state.userId ? (
          <CopyButton label="Copy my member code" text={state.userId} copied="Member code copied. Share it with your company administrator." failed="The member code could not be copied." writeClipboard={writeClipboard} />
        ) : null}
      </div>
      {creating ? (
        <div className="company-form">
          <label>
            Company name
            <input type="text" maxLength={MAX_NAME} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label>
            Your name in this company
            <input type="text" maxLength={MAX_NAME} value={memberName} onChange={(e) => setMemberName(e.target.value)} />
          </label>
          <button type="button" className="dialog-button" disabled={busy} onClick={() => void create()}>Create and select company</button>
        </div>
      ) : null}
      {state.invitationsLoaded ? (
        <>
          <h4>Your invitations</h4>
          {state.invitations.length === 0 ? <p className="settings-muted">No pending invitations.</p> : null}
          <ul>
            {state.invitations.map((invitation) => (
              <li key={`${invitation.companyId}/${invitation.id}`}>
                <Name>{invitation.companyName}</Name>
                {` · ${invitation.role}`} <span className="settings-muted">{`Expires ${new Date(invitation.expiresAt).toLocaleTimeString()}`}</span>
                <button type="button" className="dialog-button" disabled={busy || invitation.expiresAt <= Date.now() || state.companies.length >= MAX_COMPANIES} onClick={() => void store.join(invitation)}>
                  Join company
                </button>
                {store.mayDecline(invitation) ? (
                  <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.decline(invitation)}>Decline invitation</button>
                ) : null}
              </li>
            ))}
          </ul>
        </>
      ) : null}
      {/* Keyed by company: a confirmation or form opened for one company never carries over to another. */}
      {state.selected ? <SelectedCompany key={state.selected.companyId} store={store} state={state} port={port} writeClipboard={writeClipboard} /> : null}
    </Section>
  );
}
