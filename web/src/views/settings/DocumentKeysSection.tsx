// "Encrypted document keys": this computer's document keys for the selected
// company and user, the cards of verified colleagues' devices and the
// company's recovery recipient. Every review happens in the native window.
import { AGE_RECIPIENT_LENGTH, DOCUMENT_CARD_LENGTH, isDocumentCard, isId, MAX_DEVICE_CARD } from "../../model/company";
import { DOCUMENT_STATE_TEXT, DocumentKeysStore, type CompanyPort } from "../../stores/company";
import { platformWords } from "../../platform/platformWords";
import { CopyButton, Failure, useOwnedStore, useStoreState, type WriteClipboard } from "./companyParts";

type Props = { port: CompanyPort; companyId: string; userId: string; writeClipboard: WriteClipboard };

export function DocumentKeysSection(props: Props) {
  const valid = isId(props.companyId) && isId(props.userId);
  return (
    <section className="company-documents" aria-label="Encrypted document keys">
      <h4>Encrypted document keys</h4>
      <p className="settings-muted">{`Prepare ${platformWords.thisComputer}’s document keys, then exchange public document cards with your company’s people. Review the full verification code together in the native window.`}</p>
      {valid ? <DocumentKeys {...props} /> : <p className="settings-status">Select your current company before setting up document keys.</p>}
    </section>
  );
}

function DocumentKeys({ port, companyId, userId, writeClipboard }: Props) {
  const store = useOwnedStore(() => new DocumentKeysStore(port, companyId, userId), (owned) => void owned.status());
  return store ? <DocumentKeysShown store={store} writeClipboard={writeClipboard} /> : null;
}

function DocumentKeysShown({ store, writeClipboard }: { store: DocumentKeysStore; writeClipboard: WriteClipboard }) {
  const state = useStoreState(store);
  const summary = state.record;
  const busy = state.busy !== null;
  const count = summary?.verifiedDevices ?? 0;
  return (
    <>
      {summary ? <p className="settings-status document-state">{DOCUMENT_STATE_TEXT[summary.state]}</p> : null}
      <Failure text={state.error} />
      {state.notice ? <p className="settings-muted">{state.notice}</p> : null}
      {busy ? <p className="settings-status">Checking document keys or waiting for your native review…</p> : null}
      <div className="settings-actions-row">
        <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.status()}>Check document status</button>
        {summary?.state === "unprepared" ? (
          <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.prepare()}>Prepare document keys</button>
        ) : null}
        <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.load()}>Open saved document keys</button>
        {summary?.card ? (
          <CopyButton label="Copy public document card" text={summary.card} copied="Public document card copied." failed="The public document card could not be copied." writeClipboard={writeClipboard} />
        ) : null}
        {busy ? <button type="button" className="dialog-button" onClick={() => store.cancel()}>Cancel document setup</button> : null}
      </div>
      {summary?.card ? (
        <>
          <p className="settings-row-label">Your public document card</p>
          <code className="company-card">{summary.card}</code>
          <p className="settings-muted">{`${count} company ${count === 1 ? "device" : "devices"} independently verified.`}</p>
          <div className="company-form">
            <label>
              Other company device’s document card (current card for replacement)
              <input type="text" maxLength={MAX_DEVICE_CARD} value={state.card} onChange={(e) => store.setCard(e.target.value)} />
            </label>
            <Failure text={state.cardMessage} />
            <div className="settings-actions-row">
              <button type="button" className="dialog-button" disabled={busy || !isDocumentCard(state.card)} onClick={() => void store.verify()}>Open native document verification</button>
              <button type="button" className="dialog-button" disabled={busy || !isDocumentCard(state.card)} onClick={() => void store.revoke()}>Review document device revocation</button>
            </div>
            <p className="settings-muted">To revoke a verified document device, enter its currently verified card and review the revocation in the native window. Previously received copies cannot be recalled.</p>
          </div>
          <div className="company-form">
            <label>
              New device’s signed public document card
              <input type="text" maxLength={DOCUMENT_CARD_LENGTH} value={state.newCard} onChange={(e) => store.setNewCard(e.target.value)} />
            </label>
            <Failure text={state.newCardMessage} />
            <p className="settings-muted">Use the exact current card above and a new signed card for the same colleague on a fresh device ID. Native review verifies both cards and retires the old pin. Previously received copies remain; existing document grants are not rekeyed. Changing keys under the same device ID is not supported.</p>
            <button
              type="button"
              className="dialog-button"
              disabled={busy || !isDocumentCard(state.card) || !isDocumentCard(state.newCard) || state.card === state.newCard}
              onClick={() => void store.replace()}
            >
              Review device replacement
            </button>
          </div>
          <div className="company-form">
            <p className="settings-status">{summary.recoveryApproved ? "Company recovery recipient independently approved." : "Company recovery recipient needs native approval."}</p>
            {summary.recoveryRecipient ? <code className="company-card">{summary.recoveryRecipient}</code> : null}
            <label>
              Public company recovery recipient
              <input type="text" maxLength={AGE_RECIPIENT_LENGTH} value={state.recipient} onChange={(e) => store.setRecipient(e.target.value)} />
            </label>
            <Failure text={state.recipientMessage} />
            <p className="settings-muted">Enter only the public age recipient from your company’s recovery process. Compare the complete recipient in the native window.</p>
            <button type="button" className="dialog-button" disabled={busy || state.recipient.length !== AGE_RECIPIENT_LENGTH} onClick={() => void store.approveRecovery()}>Review recovery recipient</button>
          </div>
        </>
      ) : null}
    </>
  );
}
