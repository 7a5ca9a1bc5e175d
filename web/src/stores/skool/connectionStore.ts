// The Skool connection as Settings and the connect dialog show it: the
// session the core keeps, the sign-in attempt whose outcome arrives as an
// event, and the communities added to the app's settings. Operations are
// numbered; an answer is dropped once a newer operation has started, so a
// community still being looked up when the user disconnects adds nothing.
import type { StopListening } from "../../platform/nativeEvents";
import type { SkoolCommunity, SkoolSessionStatus, SkoolTransport } from "../../platform/native/skoolClient";
import { OperationState } from "../operationState";

export type SkoolBusy = null | "connecting" | "disconnecting" | "finding";

export interface SkoolConnectionState {
  /** Null until the core has been asked. */
  session: SkoolSessionStatus | null;
  busy: SkoolBusy;
  error: string | null;
}

// A type rather than an interface, so that it passes where any settings record does.
export type SkoolSettingsPatch = {
  skoolCommunities?: SkoolCommunity[];
  skoolCommunityId?: string | null;
  skoolYouTubeChannel?: string | null;
};

/** What the connection's operations read and change in the app's settings. */
export interface SkoolSettingsHost {
  communities: readonly SkoolCommunity[];
  communityId: string | null;
  change(patch: SkoolSettingsPatch): void;
}

export const SIGNED_OUT: SkoolSessionStatus = Object.freeze({ present: false, userName: "" });
const INITIAL: SkoolConnectionState = { session: null, busy: null, error: null };

export const FINDING_COMMUNITY = "Finding community…";

function messageOf(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message.trim() !== "" ? message : fallback;
}

export class SkoolConnectionStore extends OperationState<SkoolConnectionState> {
  constructor(private readonly transport: SkoolTransport) {
    super(INITIAL);
  }

  /** What the add field says while the client works; null when idle. */
  get busyText(): string | null {
    return this.state.busy === "finding" ? FINDING_COMMUNITY : null;
  }

  /** Follows the sign-in outcomes; a listener that cannot be set up is shown (and told to `report`), and those that were are stopped. */
  async follow(report?: (text: string) => void): Promise<StopListening> {
    const stops: StopListening[] = [];
    const stopAll = () => stops.splice(0).forEach((stop) => stop());
    try {
      stops.push(await this.transport.onConnected((userName) => this.settle({ session: { present: true, userName } })));
      stops.push(await this.transport.onConnectFailed((message) => this.settle({ error: message })));
      stops.push(await this.transport.onConnectCancelled(() => this.settle({})));
    } catch (error) {
      stopAll();
      const text = `Couldn't receive Skool connection updates: ${messageOf(error, "the listener failed")}`;
      this.set({ error: text });
      report?.(text);
    }
    return stopAll;
  }

  // An outcome of the sign-in window ends the attempt, whichever operation is newest.
  private settle(patch: Partial<SkoolConnectionState>): void {
    ++this.asked;
    this.set({ ...patch, busy: this.state.busy === "connecting" ? null : this.state.busy });
  }

  async refresh(): Promise<void> {
    const mine = ++this.asked;
    try {
      const session = await this.transport.sessionStatus();
      if (mine === this.asked) this.set({ session });
    } catch (error) {
      if (mine === this.asked) this.set({ session: SIGNED_OUT, error: messageOf(error, "Read Skool session failed") });
    }
  }

  async connect(): Promise<void> {
    if (this.state.busy === "connecting") return;
    const mine = this.begin("connecting");
    try {
      await this.transport.connect();
    } catch (error) {
      this.finish(mine, { error: messageOf(error, "Open Skool login failed") });
    }
  }

  async disconnect(): Promise<void> {
    const mine = this.begin("disconnecting");
    try {
      await this.transport.disconnect();
    } catch (error) {
      this.finish(mine, { error: messageOf(error, "Disconnect Skool failed") });
      return;
    }
    this.finish(mine, { session: SIGNED_OUT });
  }

  /** Looks a community up, adds it (or refreshes the one with its id) and selects it; false when nothing was added. */
  async addCommunity(typed: string, host: SkoolSettingsHost): Promise<boolean> {
    const input = typed.trim();
    if (input === "") return false;
    const mine = this.begin("finding");
    let found: SkoolCommunity;
    try {
      found = await this.transport.findCommunity(input);
    } catch (error) {
      this.finish(mine, { error: messageOf(error, "Find Skool community failed") });
      return false;
    }
    if (!this.finish(mine, {})) return false;
    const known = host.communities.some((community) => community.id === found.id);
    const communities = known ? host.communities.map((community) => (community.id === found.id ? found : community)) : [...host.communities, found];
    host.change({ skoolCommunities: communities, skoolCommunityId: found.id });
    return true;
  }

  selectCommunity(id: string, host: SkoolSettingsHost): void {
    if (host.communities.some((community) => community.id === id)) host.change({ skoolCommunityId: id });
  }

  /** Removing the active community makes the first one left active, so posting keeps a target when there is one. */
  removeCommunity(id: string, host: SkoolSettingsHost): void {
    const communities = host.communities.filter((community) => community.id !== id);
    const communityId = host.communityId === id ? (communities[0]?.id ?? null) : host.communityId;
    host.change({ skoolCommunities: communities, skoolCommunityId: communityId });
  }

  setChannel(typed: string, host: SkoolSettingsHost): void {
    const channel = typed.trim();
    host.change({ skoolYouTubeChannel: channel === "" ? null : channel });
  }
}
