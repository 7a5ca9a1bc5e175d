// The Settings Socials tab's state: the Zernio key the core keeps, the last
// connection test and the profiles and accounts it found. Every operation
// takes a number; an answer is dropped once a newer operation has started,
// so a test still running when the key is removed shows nothing.
import type { ZernioAccount, ZernioProfile } from "../../model/socials/accounts";
import { NO_API_KEY, type ApiKeyStatus, type SocialsTransport } from "../../platform/native/socialsClient";
import { OperationState } from "../operationState";
import type { SocialsGeneration } from "./socialsReset";
import type { ZernioClient } from "./zernioClient";

export type SocialsSettingsBusy = null | "connecting" | "disconnecting" | "testing";

export interface SocialsSettingsState {
  /** Null until the core has been asked. */
  key: ApiKeyStatus | null;
  profiles: readonly ZernioProfile[];
  accounts: readonly ZernioAccount[];
  /** The last connection test's result; null when none ran with this key. */
  connection: string | null;
  busy: SocialsSettingsBusy;
  error: string | null;
}

/** What the tab's operations change in the app's settings. */
export interface SocialsSettingsHost {
  profileId: string | null;
  change(patch: { socialsEnabled?: boolean; socialsProfileId?: string | null }): void;
}

const INITIAL: SocialsSettingsState = { key: null, profiles: [], accounts: [], connection: null, busy: null, error: null };

export function connectionResult(accounts: number): string {
  if (accounts === 0) return "Connected, but no social accounts are linked yet.";
  return `Connected — ${accounts} account${accounts === 1 ? "" : "s"}.`;
}

function messageOf(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message.trim() !== "" ? message : fallback;
}

export class SocialsSettingsStore extends OperationState<SocialsSettingsState> {
  constructor(
    private readonly transport: SocialsTransport,
    private readonly zernio: ZernioClient,
    private readonly generation: SocialsGeneration,
  ) {
    super(INITIAL);
  }

  /** Asks the core for the key; without one the lists are cleared. */
  async refresh(): Promise<void> {
    const mine = ++this.asked;
    const key = await this.transport.apiKeyStatus(true);
    if (mine !== this.asked) return;
    this.set(key.present ? { key } : { key, profiles: [], accounts: [], connection: null });
  }

  async connect(typed: string, host: SocialsSettingsHost): Promise<void> {
    const mine = this.begin("connecting");
    this.generation.reset();
    let key: ApiKeyStatus;
    try {
      key = await this.transport.setApiKey(typed.trim());
    } catch (error) {
      this.finish(mine, { error: messageOf(error, "Store Zernio key failed") });
      return;
    }
    this.generation.reset();
    if (!this.finish(mine, { key, connection: null, profiles: [], accounts: [] })) return;
    host.change({ socialsEnabled: true });
    await this.testConnection(host);
  }

  async disconnect(host: SocialsSettingsHost): Promise<void> {
    const mine = this.begin("disconnecting");
    this.generation.reset();
    try {
      await this.transport.clearApiKey();
    } catch (error) {
      this.finish(mine, { error: messageOf(error, "Clear Zernio key failed") });
      return;
    }
    this.generation.reset();
    host.change({ socialsEnabled: false });
    this.finish(mine, { key: NO_API_KEY, profiles: [], accounts: [], connection: null });
  }

  /** Lists the profiles, settles the selected one, then lists its accounts. */
  async testConnection(host: SocialsSettingsHost): Promise<void> {
    const mine = this.begin("testing");
    try {
      const profiles = await this.zernio.listProfiles();
      if (!this.newest(mine)) return;
      let profileId = host.profileId;
      if (profileId !== null && !profiles.some((p) => p._id === profileId)) profileId = null;
      else if (profileId === null && profiles.length === 1) profileId = profiles[0]!._id;
      if (profileId !== host.profileId) host.change({ socialsProfileId: profileId });
      this.set({ profiles });
      const accounts = await this.zernio.listAccounts(profileId);
      this.finish(mine, { accounts, connection: connectionResult(accounts.length) });
    } catch (error) {
      this.finish(mine, { error: messageOf(error, "Zernio request failed") });
    }
  }
}
