// This computer's encrypted document keys for one company and user: their
// state, the public document cards of verified colleagues' devices, device
// revocation and replacement, and the company's recovery recipient. Every
// review happens in the core's native window; the fields accept only what
// can still become a card or a recipient.

import { asDocumentSummary, isAgeRecipient, isDocumentCard, type DocumentState, type DocumentSummary } from "../../model/company";
import { platformWords } from "../../platform/platformWords";
import type { CompanyPort } from "./port";
import { SetupStore, type SetupState } from "./setupStore";

export type DocumentOperation =
  | "document_status" | "prepare_document" | "load_document" | "verify_document"
  | "revoke_document_device" | "replace_document_device" | "approve_document_recovery";

export interface DocumentKeysState extends SetupState<DocumentSummary, DocumentOperation> {
  card: string;
  newCard: string;
  recipient: string;
  cardMessage: string | null;
  newCardMessage: string | null;
  recipientMessage: string | null;
}

export const DOCUMENT_FAILURES: Record<DocumentOperation, string> = {
  document_status: "Document setup status is unavailable. Check your company and try again.",
  prepare_document: "Document key preparation was not completed. Check document status before trying again.",
  load_document: "Document keys could not be opened. Check your company and try again.",
  verify_document: "Document verification was not completed. Check document status before trying again.",
  revoke_document_device: "Document device revocation was not completed. Check document status before trying again.",
  replace_document_device: "Document device replacement was not completed. Check document status before trying again.",
  approve_document_recovery: "Recovery verification was not completed. Check document status before trying again.",
};
export const DOCUMENT_CANCELLED = "Document setup cancelled. Check document status to see the current state.";
export const CARD_MESSAGE = "Enter a public Velmar document card.";
export const NEW_CARD_MESSAGE = "Enter a public Velmar document card for the new device.";
export const RECIPIENT_MESSAGE = "Enter only a public age recipient beginning with age1.";

export const DOCUMENT_STATE_TEXT: Record<DocumentState, string> = {
  unprepared: `Document keys are unprepared on ${platformWords.thisComputer}.`,
  prepared: "Document keys prepared. Company devices and recovery still need independent verification.",
  verified: "Document keys verified. Each document still needs a separate sharing review.",
  locked: "Document keys are locked. Open saved document keys to continue.",
};

const CLEARED_CARDS = { card: "", newCard: "", cardMessage: null, newCardMessage: null };

/** A typed or pasted field: trimmed and kept while it can still become a whole value, else emptied with its message. */
function typed(text: string, accepts: (text: string, partial: boolean) => boolean, message: string): [string, string | null] {
  const trimmed = text.trim();
  return accepts(trimmed, true) ? [trimmed, null] : ["", message];
}

export class DocumentKeysStore extends SetupStore<DocumentSummary, DocumentOperation, DocumentKeysState> {
  constructor(port: CompanyPort, readonly companyId: string, readonly userId: string) {
    super(
      { record: undefined, last: null, busy: null, error: null, notice: null, card: "", newCard: "", recipient: "", cardMessage: null, newCardMessage: null, recipientMessage: null },
      port,
      "cancel_document",
      DOCUMENT_CANCELLED,
      (value) => asDocumentSummary(value, companyId, userId) ?? undefined,
    );
  }

  setCard(text: string): void {
    const [card, cardMessage] = typed(text, isDocumentCard, CARD_MESSAGE);
    this.set({ card, cardMessage });
  }

  setNewCard(text: string): void {
    const [newCard, newCardMessage] = typed(text, isDocumentCard, NEW_CARD_MESSAGE);
    this.set({ newCard, newCardMessage });
  }

  setRecipient(text: string): void {
    const [recipient, recipientMessage] = typed(text, isAgeRecipient, RECIPIENT_MESSAGE);
    this.set({ recipient, recipientMessage });
  }

  #request(operation: DocumentOperation, members: Record<string, unknown>, done?: (record: DocumentSummary) => Partial<DocumentKeysState>) {
    return this.perform(operation, DOCUMENT_FAILURES[operation], { operation, companyId: this.companyId, ...members }, { requestId: operation !== "document_status", done });
  }

  status = () => this.#request("document_status", {});

  /** Only while the keys are unprepared. */
  prepare(): Promise<boolean> {
    if (this.state.record?.state !== "unprepared") return Promise.resolve(false);
    return this.#request("prepare_document", {});
  }

  load = () => this.#request("load_document", {});

  verify(): Promise<boolean> {
    if (!isDocumentCard(this.state.card)) return Promise.resolve(false);
    return this.#request("verify_document", { card: this.state.card }, () => CLEARED_CARDS);
  }

  revoke(): Promise<boolean> {
    if (!isDocumentCard(this.state.card)) return Promise.resolve(false);
    return this.#request("revoke_document_device", { card: this.state.card }, () => CLEARED_CARDS);
  }

  /** Needs the current card and a different new one, both whole. */
  replace(): Promise<boolean> {
    const { card, newCard } = this.state;
    if (!isDocumentCard(card) || !isDocumentCard(newCard) || card === newCard) return Promise.resolve(false);
    return this.#request("replace_document_device", { oldCard: card, newCard }, () => CLEARED_CARDS);
  }

  approveRecovery(): Promise<boolean> {
    if (!isAgeRecipient(this.state.recipient)) return Promise.resolve(false);
    return this.#request("approve_document_recovery", { recipient: this.state.recipient }, () => ({ recipient: "", recipientMessage: null }));
  }
}
