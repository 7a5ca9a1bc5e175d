// The selected company: its members with the changes the user may make, the
// two key sections, and for owners and administrators the invitation form
// and the pending invitations.
import { useState } from "react";
import { MAX_NAME, type Member } from "../../model/company";
import { mayInvite, mayRemove, mayTransfer, ownRole, type CompanyPort, type CompanyStore, type CompanyStoreState } from "../../stores/company";
import { ChatDeviceSection } from "./ChatDeviceSection";
import { DocumentKeysSection } from "./DocumentKeysSection";
import { Name, type WriteClipboard } from "./companyParts";

type Change = { kind: "remove" | "transfer"; member: Member };

export function SelectedCompany({ store, state, port, writeClipboard }: { store: CompanyStore; state: CompanyStoreState; port: CompanyPort; writeClipboard: WriteClipboard }) {
  const selected = state.selected!;
  const company = state.companies.find((c) => c.id === selected.companyId)?.name ?? "";
  const role = ownRole(state);
  const busy = state.busy !== null;
  const [change, setChange] = useState<Change | null>(null);
  const confirm = async () => {
    if (!change) return;
    setChange(null);
    await store.changeMember(change.kind, change.member.id);
  };
  return (
    <div className="company-selected">
      <h4><Name>{company}</Name></h4>
      <p className="settings-muted">Device verification is still required for encrypted chat and shared documents.</p>
      <ul className="company-members">
        {selected.members.map((member) => (
          <li key={member.id}>
            <Name>{member.name}</Name>
            {member.id === selected.userId ? ` (you) · ${member.role}` : ` · ${member.role}`}
            {member.id !== selected.userId && mayRemove(role, member) ? (
              <button type="button" className="dialog-button" disabled={busy} onClick={() => setChange({ kind: "remove", member })}>Remove</button>
            ) : null}
            {member.id !== selected.userId && mayTransfer(role, member) ? (
              <button type="button" className="dialog-button" disabled={busy} onClick={() => setChange({ kind: "transfer", member })}>Make owner</button>
            ) : null}
          </li>
        ))}
      </ul>
      {change ? (
        <div className="company-confirm" role="group">
          <p>
            {change.kind === "remove" ? "Remove " : "Make "}
            <Name>{change.member.name}</Name>
            {change.kind === "remove" ? " from " : " the owner of "}
            <Name>{company}</Name>
            {change.kind === "remove"
              ? "? They will lose company chat access. Files already received remain on their device."
              : "? You will become an administrator. Only the new owner can transfer ownership again."}
          </p>
          <div className="settings-actions-row">
            <button type="button" className="dialog-button" disabled={busy} onClick={() => void confirm()}>{change.kind === "remove" ? "Remove member" : "Transfer ownership"}</button>
            <button type="button" className="dialog-button" onClick={() => setChange(null)}>Cancel</button>
          </div>
        </div>
      ) : null}
      <ChatDeviceSection key={`device-${selected.companyId}`} port={port} companyId={selected.companyId} writeClipboard={writeClipboard} />
      <DocumentKeysSection key={`documents-${selected.companyId}-${selected.userId}`} port={port} companyId={selected.companyId} userId={selected.userId} writeClipboard={writeClipboard} />
      {mayInvite(role) ? <Invitations store={store} state={state} owner={role === "owner"} /> : null}
    </div>
  );
}

function Invitations({ store, state, owner }: { store: CompanyStore; state: CompanyStoreState; owner: boolean }) {
  const [open, setOpen] = useState(false);
  const [code, setCode] = useState("");
  const [name, setName] = useState("");
  const [administrator, setAdministrator] = useState(false);
  const busy = state.busy !== null;
  const send = async () => {
    if (await store.invite(code.trim(), name, owner && administrator)) {
      setCode("");
      setName("");
    }
  };
  return (
    <div className="company-invitations">
      <div className="settings-actions-row">
        <button type="button" className="dialog-button" onClick={() => setOpen(!open)}>{open ? "Close invitation form" : "Invite person"}</button>
        <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.checkSentInvitations()}>Check pending invitations</button>
      </div>
      {open ? (
        <div className="company-form">
          <p className="settings-muted">Ask this person to sign in and copy their member code from account settings. Invitations expire after 10 minutes.</p>
          <label>
            Person’s member code
            <input type="text" maxLength={36} value={code} onChange={(e) => setCode(e.target.value)} />
          </label>
          <label>
            Their name in this company
            <input type="text" maxLength={MAX_NAME} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          {owner ? (
            <label>
              Company role
              <select value={administrator ? "admin" : "member"} onChange={(e) => setAdministrator(e.target.value === "admin")}>
                <option value="member">Member</option>
                <option value="admin">Administrator</option>
              </select>
            </label>
          ) : null}
          <button type="button" className="dialog-button" disabled={busy} onClick={() => void send()}>Send company invitation</button>
        </div>
      ) : null}
      <h4>Pending invitations</h4>
      {state.sentInvitationsLoaded && state.sentInvitations.length === 0 ? <p className="settings-muted">No pending invitations.</p> : null}
      <ul>
        {state.sentInvitations.map((invitation) => (
          <li key={invitation.id}>
            <Name>{invitation.targetName}</Name>
            {` · ${invitation.role}`} <span className="settings-muted">{`Expires ${new Date(invitation.expiresAt).toLocaleTimeString()}`}</span>
            <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.revoke(invitation)}>Cancel invitation</button>
          </li>
        ))}
      </ul>
    </div>
  );
}
