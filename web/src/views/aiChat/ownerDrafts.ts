// Drafts typed before a document has any conversation, kept in memory per
// owner document for the session. While a draft is not empty its owner
// stays loaded, so the document store never evicts the document the draft
// will be sent about.
import type { DocumentStore } from "../../stores/documentStore";

export type DraftHolder = Pick<DocumentStore, "findIdByPath" | "retain">;

export class OwnerDrafts {
  readonly #drafts = new Map<string, string>();
  readonly #holds = new Map<string, () => void>();

  get(owner: string): string {
    return this.#drafts.get(owner) ?? "";
  }

  set(owner: string, text: string, store: DraftHolder | undefined): void {
    if (text === "") return this.delete(owner);
    this.#drafts.set(owner, text);
    if (this.#holds.has(owner) || !store) return;
    const id = store.findIdByPath(owner);
    if (id !== undefined) this.#holds.set(owner, store.retain(id));
  }

  /** Drops the draft (it was sent or moved into a conversation) and lets the owner go. */
  delete(owner: string): void {
    this.#drafts.delete(owner);
    this.#holds.get(owner)?.();
    this.#holds.delete(owner);
  }
}
