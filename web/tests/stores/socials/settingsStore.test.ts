// The Socials tab's store over a fake core: the connect, test and disconnect
// flows, what each changes in the app's settings, and answers that arrive
// after a newer operation began.
import { NO_SOCIALS } from "./fakeTransport";
import { describe, expect, it, vi } from "vitest";
import { SocialsGeneration, SocialsSettingsStore, type ZernioClient } from "../../../src/stores/socials";
import { NO_API_KEY, SocialsTransportError, type SocialsTransport } from "../../../src/platform/native/socialsClient";
import { ZernioApiError } from "../../../src/model/socials/zernioApiError";
import type { ZernioAccount, ZernioProfile } from "../../../src/model/socials/accounts";

const KEY = "sk_" + "0123456789abcdef".repeat(4);
const STORED = { present: true, lastFour: "cdef", storage: "keyring" };
const INSTAGRAM: ZernioAccount = { _id: "acc-1", platform: "instagram", username: "velmar" };
const LINKEDIN: ZernioAccount = { _id: "acc-2", platform: "linkedin", name: "Velmar" };

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function setup(options: { profiles?: () => Promise<ZernioProfile[]>; accounts?: (profile: string | null) => Promise<ZernioAccount[]>; status?: typeof STORED } = {}) {
  const events: string[] = [];
  const generation = new SocialsGeneration();
  generation.subscribe((n) => events.push(`reset ${n}`));
  const transport: SocialsTransport = {
    ...NO_SOCIALS,
    request: async () => Promise.reject(new Error("unused")),
    apiKeyStatus: vi.fn(async () => options.status ?? NO_API_KEY),
    setApiKey: vi.fn(async (key: string) => {
      events.push(`store ${key}`);
      if (!key.startsWith("sk_")) throw new SocialsTransportError("invalid_path", "That is not a Zernio API key. Keys look like sk_ followed by 64 hex characters.", "Store Zernio key");
      return STORED;
    }),
    clearApiKey: vi.fn(async () => {
      events.push("clear");
    }),
  };
  const zernio = {
    listProfiles: vi.fn(options.profiles ?? (async () => [])),
    listAccounts: vi.fn(options.accounts ?? (async () => [INSTAGRAM, LINKEDIN])),
  } as unknown as ZernioClient;
  const store = new SocialsSettingsStore(transport, zernio, generation);
  const settings: { socialsEnabled?: boolean; socialsProfileId?: string | null } = { socialsProfileId: null };
  const host = {
    get profileId() {
      return settings.socialsProfileId ?? null;
    },
    change: (patch: typeof settings) => {
      events.push(`change ${JSON.stringify(patch)}`);
      Object.assign(settings, patch);
    },
  };
  return { store, transport, zernio, events, settings, host, generation };
}

describe("connect", () => {
  it("resets, stores the trimmed key, resets again, switches Socials on and tests the connection", async () => {
    const { store, events, host } = setup();
    await store.connect(`  ${KEY}\n`, host);
    expect(events).toEqual(["reset 1", `store ${KEY}`, "reset 2", 'change {"socialsEnabled":true}']);
    expect(store.state).toMatchObject({ key: STORED, busy: null, error: null, connection: "Connected — 2 accounts.", accounts: [INSTAGRAM, LINKEDIN] });
  });

  it("shows a refused key in the core's words and changes nothing", async () => {
    const { store, events, host } = setup();
    await store.connect("pk_wrong", host);
    expect(store.state).toMatchObject({ key: null, busy: null, error: "That is not a Zernio API key. Keys look like sk_ followed by 64 hex characters." });
    expect(events).toEqual(["reset 1", "store pk_wrong"]);
  });
});

describe("test connection", () => {
  it.each([
    ["no accounts", [], "Connected, but no social accounts are linked yet."],
    ["one account", [INSTAGRAM], "Connected — 1 account."],
    ["two accounts", [INSTAGRAM, LINKEDIN], "Connected — 2 accounts."],
  ])("reads %s", async (_, accounts, text) => {
    const { store, host } = setup({ accounts: async () => accounts });
    await store.testConnection(host);
    expect(store.state.connection).toBe(text);
  });

  it.each([
    ["selects the only profile when none is chosen", null, [{ _id: "p1", name: "Main" }], "p1", ['change {"socialsProfileId":"p1"}']],
    ["keeps a chosen profile that is still listed", "p2", [{ _id: "p1" }, { _id: "p2" }], "p2", []],
    ["returns to all profiles when the chosen one is gone", "p9", [{ _id: "p1" }, { _id: "p2" }], null, ['change {"socialsProfileId":null}']],
    ["returns to all profiles even when one other profile is left", "p9", [{ _id: "p1" }], null, ['change {"socialsProfileId":null}']],
    ["leaves all profiles with several to choose from", null, [{ _id: "p1" }, { _id: "p2" }], null, []],
  ])("%s", async (_, chosen, profiles, asked, changes) => {
    const { store, zernio, events, settings, host } = setup({ profiles: async () => profiles });
    settings.socialsProfileId = chosen;
    await store.testConnection(host);
    expect(zernio.listAccounts).toHaveBeenCalledWith(asked);
    expect(events).toEqual(changes);
    expect(store.state.profiles).toEqual(profiles);
  });

  it("shows Zernio's refusal as the result's error", async () => {
    const { store, host } = setup({ profiles: async () => Promise.reject(new ZernioApiError(401, "Invalid API key")) });
    await store.testConnection(host);
    expect(store.state).toMatchObject({ busy: null, error: "Invalid API key", connection: null });
  });
});

describe("disconnect", () => {
  it("resets, clears the key, switches Socials off and empties the lists", async () => {
    const { store, events, host } = setup();
    await store.connect(KEY, host);
    events.length = 0;
    await store.disconnect(host);
    expect(events).toEqual(["reset 3", "clear", "reset 4", 'change {"socialsEnabled":false}']);
    expect(store.state).toEqual({ key: NO_API_KEY, profiles: [], accounts: [], connection: null, busy: null, error: null });
  });

  it("keeps the key shown when the core could not clear it", async () => {
    const { store, transport, host, events } = setup({ status: STORED });
    await store.refresh();
    vi.mocked(transport.clearApiKey).mockRejectedValueOnce(new SocialsTransportError("io_error", "Clear Zernio credentials failed: keyring locked", "Clear Zernio key"));
    await store.disconnect(host);
    expect(store.state).toMatchObject({ key: STORED, error: "Clear Zernio credentials failed: keyring locked", busy: null });
    expect(events).not.toContain('change {"socialsEnabled":false}');
  });

  it("drops the answer of a test still running when the key is removed", async () => {
    const accounts = deferred<ZernioAccount[]>();
    const { store, host } = setup({ status: STORED, accounts: () => accounts.promise });
    await store.refresh();
    const testing = store.testConnection(host);
    await store.disconnect(host);
    accounts.resolve([INSTAGRAM]);
    await testing;
    expect(store.state).toEqual({ key: NO_API_KEY, profiles: [], accounts: [], connection: null, busy: null, error: null });
  });
});

describe("refresh", () => {
  it("asked while a connect runs, neither ends the connect nor overwrites its key", async () => {
    const status = deferred<typeof NO_API_KEY>();
    const { store, transport, host } = setup();
    vi.mocked(transport.apiKeyStatus).mockReturnValueOnce(status.promise);
    const asking = store.refresh();
    await store.connect(KEY, host);
    status.resolve(NO_API_KEY);
    await asking;
    expect(store.state).toMatchObject({ key: STORED, busy: null, connection: "Connected — 2 accounts." });
    const connecting = store.connect(KEY, host);
    await store.refresh();
    await connecting;
    expect(store.state.busy).toBeNull();
  });

  it("asks the core with the interaction allowed, and clears the lists without a key", async () => {
    const { store, transport, host } = setup({ status: STORED });
    await store.testConnection(host);
    expect(store.state.accounts).toHaveLength(2);
    vi.mocked(transport.apiKeyStatus).mockResolvedValueOnce(NO_API_KEY);
    await store.refresh();
    expect(transport.apiKeyStatus).toHaveBeenCalledWith(true);
    expect(store.state).toMatchObject({ key: NO_API_KEY, accounts: [], profiles: [], connection: null });
  });
});
