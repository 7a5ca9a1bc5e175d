// "Allow for this session": trust that lives only in this page and is never
// stored. It is keyed by the connection the core verified and reported with
// the request, not by the name a client gives itself, so another program that
// copies a trusted client's name gains nothing.

export interface TrustedSession {
  /** The core's identity of the connected client. */
  connection: string;
  /** The name the client gave, shown to the user. */
  client: string;
  workspace: string;
  since: number;
}

export type SessionKey = Omit<TrustedSession, "since">;

export class SessionTrustStore {
  #entries: readonly TrustedSession[] = [];
  readonly #listeners = new Set<() => void>();

  trustedSessions(): readonly TrustedSession[] {
    return this.#entries;
  }

  subscribeTrust(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  isTrusted(connection: string, workspace: string): boolean {
    return this.#entries.some((e) => e.connection === connection && e.workspace === workspace);
  }

  grant(session: SessionKey, since: number): void {
    if (this.isTrusted(session.connection, session.workspace)) return;
    this.#set([...this.#entries, { ...session, since }]);
  }

  /** No connection: every entry; a connection: its entries, in one workspace when one is given. */
  revokeTrust(connection?: string, workspace?: string): void {
    const kept = this.#entries.filter(
      (e) => connection !== undefined && (e.connection !== connection || (workspace !== undefined && e.workspace !== workspace)),
    );
    if (kept.length !== this.#entries.length) this.#set(kept);
  }

  #set(entries: readonly TrustedSession[]): void {
    this.#entries = entries;
    for (const listener of [...this.#listeners]) listener();
  }
}
