// The Zernio profiles and accounts the composer offers: the key is asked
// first, then the profiles and the accounts of the selected profile. Loads are numbered, so a profile change
// or a reset of the Socials state drops the answers of an older load.
import type { ZernioAccount, ZernioProfile } from "../../model/socials/accounts";
import type { SocialsTransport } from "../../platform/native/socialsClient";
import type { SocialsGeneration } from "./socialsReset";
import type { ZernioClient } from "./zernioClient";

export interface SocialsAccountsState {
  keyPresent: boolean;
  profiles: readonly ZernioProfile[];
  accounts: readonly ZernioAccount[];
  /** The accounts belong to the profile last asked for, under the current key. */
  current: boolean;
  syncing: boolean;
  error: string | null;
}

const INITIAL: SocialsAccountsState = { keyPresent: false, profiles: [], accounts: [], current: false, syncing: false, error: null };

export class SocialsAccountsStore {
  private current: SocialsAccountsState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private sequence = 0;

  constructor(
    private readonly transport: SocialsTransport,
    private readonly zernio: ZernioClient,
    generation: SocialsGeneration,
  ) {
    generation.subscribe(() => {
      this.sequence += 1;
      this.set(INITIAL);
    });
  }

  get state(): SocialsAccountsState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(patch: Partial<SocialsAccountsState>): void {
    this.current = { ...this.current, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  /**
   * Loads the key, the profiles and the accounts; `alongside` (the post sync) runs once the key is
   * known and the accounts count as current only after it has settled too.
   */
  async load(profileId: string | null, alongside?: () => Promise<void>): Promise<void> {
    const mine = ++this.sequence;
    this.set({ syncing: true, current: false, error: null });
    const key = await this.transport.apiKeyStatus(true);
    if (mine !== this.sequence) return;
    if (!key.present) {
      this.set({ ...INITIAL });
      return;
    }
    this.set({ keyPresent: true });
    try {
      const [profiles, accounts] = await Promise.all([this.zernio.listProfiles(), this.zernio.listAccounts(profileId), alongside?.()]);
      if (mine === this.sequence) this.set({ profiles, accounts, current: true, syncing: false });
    } catch (error) {
      if (mine === this.sequence) this.set({ syncing: false, error: error instanceof Error && error.message !== "" ? error.message : "Zernio request failed" });
    }
  }
}
