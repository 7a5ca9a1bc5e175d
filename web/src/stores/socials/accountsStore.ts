// The Zernio profiles and accounts the composer offers: the key is asked
// first, then the profiles and the accounts of the selected profile. Loads are numbered, so a profile change
// or a reset of the Socials state drops the answers of an older load. The periodic loads lean on short
// caches (a profile's accounts for a minute, the profiles for an hour); a load the user asks for does not.
import type { ZernioAccount, ZernioProfile } from "../../model/socials/accounts";
import { LruCache } from "./lruCache";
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

const ACCOUNTS_TTL_MS = 60_000;
const ACCOUNT_KEYS = 8;
const PROFILES_TTL_MS = 3_600_000;
const accountsKey = (profileId: string | null) => (profileId === null ? "all-profiles" : `profile:${profileId}`);

const INITIAL: SocialsAccountsState = { keyPresent: false, profiles: [], accounts: [], current: false, syncing: false, error: null };

export class SocialsAccountsStore {
  private current: SocialsAccountsState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private sequence = 0;
  private readonly accountsCache: LruCache<readonly ZernioAccount[]>;
  private profilesCache: { profiles: readonly ZernioProfile[]; at: number } | null = null;

  constructor(
    private readonly transport: SocialsTransport,
    private readonly zernio: ZernioClient,
    generation: SocialsGeneration,
    private readonly now: () => number = Date.now,
  ) {
    this.accountsCache = new LruCache({ capacity: ACCOUNT_KEYS, ttlMs: ACCOUNTS_TTL_MS, now });
    generation.subscribe(() => {
      this.sequence += 1;
      this.accountsCache.clear();
      this.profilesCache = null;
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
   * known and the accounts count as current only after it has settled too. `force` skips the caches.
   */
  async load(profileId: string | null, alongside?: () => Promise<void>, force = false): Promise<void> {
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
      const [profiles, accounts] = await Promise.all([this.profiles(force), this.accounts(profileId, force), alongside?.()]);
      if (mine !== this.sequence) return;
      this.profilesCache = { profiles, at: this.profilesCache?.profiles === profiles ? this.profilesCache.at : this.now() };
      this.accountsCache.set(accountsKey(profileId), accounts);
      this.set({ profiles, accounts, current: true, syncing: false });
    } catch (error) {
      if (mine === this.sequence) this.set({ syncing: false, error: error instanceof Error && error.message !== "" ? error.message : "Zernio request failed" });
    }
  }

  private async profiles(force: boolean): Promise<readonly ZernioProfile[]> {
    const cached = this.profilesCache;
    return !force && cached && this.now() - cached.at < PROFILES_TTL_MS ? cached.profiles : this.zernio.listProfiles();
  }

  private async accounts(profileId: string | null, force: boolean): Promise<readonly ZernioAccount[]> {
    const cached = force ? undefined : this.accountsCache.get(accountsKey(profileId));
    return cached ? cached.value : this.zernio.listAccounts(profileId);
  }
}
