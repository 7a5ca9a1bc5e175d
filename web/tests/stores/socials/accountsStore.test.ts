// @vitest-environment node
import { describe, expect, it } from "vitest";
import { makeZernioClient, SocialsAccountsStore, SocialsGeneration } from "../../../src/stores/socials";
import type { SocialsTransport, ZernioReply } from "../../../src/platform/native/socialsClient";
import { NO_SOCIALS } from "./fakeTransport";

const reply = (body: unknown): ZernioReply => ({ status: 200, body, rateLimit: { remaining: null, resetAt: null, retryAfter: null } });

function scripted(key: boolean) {
  const pending: { route: string; answer: (r: ZernioReply) => void }[] = [];
  const transport: SocialsTransport = {
    ...NO_SOCIALS,
    apiKeyStatus: async () => ({ present: key, lastFour: key ? "abcd" : "", storage: key ? "keyring" : "none" }),
    // The profiles come at once; each accounts listing waits for the test to answer it.
    request: (_method, route) =>
      route === "/profiles" ? Promise.resolve(reply({ profiles: [{ _id: "prof-1", name: "Main" }] })) : new Promise((answer) => pending.push({ route, answer })),
  };
  const generation = new SocialsGeneration();
  const store = new SocialsAccountsStore(transport, makeZernioClient(transport), generation);
  return { store, pending, generation };
}
const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe("the composer's accounts", () => {
  it("asks the key, then the profiles and the selected profile's accounts, and marks them current", async () => {
    const { store, pending } = scripted(true);
    const loading = store.load("prof-1");
    await settle();
    expect(store.state).toMatchObject({ syncing: true, current: false, keyPresent: true });
    expect(pending.map((p) => p.route)).toEqual(["/accounts?profileId=prof-1"]);
    pending[0]!.answer(reply({ accounts: [{ _id: "acc-1", platform: "instagram", username: "v" }] }));
    await loading;
    expect(store.state).toMatchObject({ syncing: false, current: true, accounts: [{ _id: "acc-1" }], profiles: [{ _id: "prof-1" }] });
  });

  it("with a sync alongside, counts the accounts current only once the sync has settled, and runs it only with a key", async () => {
    const { store, pending } = scripted(true);
    let finish!: () => void;
    const alongside = () => new Promise<void>((resolve) => (finish = resolve));
    const loading = store.load(null, alongside);
    await settle();
    pending[0]!.answer(reply({ accounts: [] }));
    await settle();
    expect(store.state).toMatchObject({ syncing: true, current: false });
    finish();
    await loading;
    expect(store.state).toMatchObject({ syncing: false, current: true });
    const keyless = scripted(false);
    let ran = false;
    await keyless.store.load(null, async () => void (ran = true));
    expect(ran).toBe(false);
  });

  it("without a key asks Zernio nothing", async () => {
    const { store, pending } = scripted(false);
    await store.load(null);
    expect(pending).toEqual([]);
    expect(store.state).toMatchObject({ keyPresent: false, current: false, syncing: false });
  });

  it("drops an older profile's answer and empties itself when the key changes", async () => {
    const { store, pending, generation } = scripted(true);
    void store.load("prof-old");
    await settle();
    const newer = store.load("prof-new");
    await settle();
    pending[1]!.answer(reply({ accounts: [{ _id: "acc-new", platform: "bluesky" }] }));
    await newer;
    pending[0]!.answer(reply({ accounts: [{ _id: "acc-old", platform: "bluesky" }] }));
    await settle();
    expect(store.state.accounts.map((a) => a._id)).toEqual(["acc-new"]);
    generation.reset();
    expect(store.state).toMatchObject({ accounts: [], current: false, keyPresent: false });
  });

  it("a failed listing says why and leaves the accounts not current", async () => {
    const { store, pending } = scripted(true);
    const loading = store.load(null);
    await settle();
    pending[0]!.answer({ status: 500, body: { error: "Zernio is down" }, rateLimit: { remaining: null, resetAt: null, retryAfter: null } });
    await loading;
    expect(store.state).toMatchObject({ current: false, syncing: false, error: "Zernio is down" });
  });
});

describe("the accounts and profiles caches", () => {
  function counted() {
    const asked: string[] = [];
    const transport: SocialsTransport = {
      ...NO_SOCIALS,
      apiKeyStatus: async () => ({ present: true, lastFour: "abcd", storage: "keyring" }),
      request: async (_method, route) => {
        asked.push(route);
        return reply(route === "/profiles" ? { profiles: [{ _id: "prof-1", name: "Main" }] } : { accounts: [{ _id: `acc-${asked.length}`, platform: "bluesky" }] });
      },
    };
    const clock = { now: 1_000_000 };
    const generation = new SocialsGeneration();
    const store = new SocialsAccountsStore(transport, makeZernioClient(transport), generation, () => clock.now);
    return { store, asked, clock, generation };
  }
  const ALL = "/accounts";
  const ONE = "/accounts?profileId=prof-1";

  // Each step: seconds since the first load, the profile, whether the user asked, and what Zernio is asked.
  it.each([
    ["a periodic load within a minute reuses the accounts and the profiles", [[30, null, false, []]]],
    ["a load the user asks for reads past both", [[30, null, true, ["/profiles", ALL]]]],
    ["after a minute the accounts are asked again, the profiles not", [[61, null, false, [ALL]]]],
    ["after an hour the profiles are asked again too", [[3601, null, false, ["/profiles", ALL]]]],
    ["each profile has its own accounts", [[10, "prof-1", false, [ONE]], [20, null, false, []], [30, "prof-1", false, []]]],
  ] as [string, [number, string | null, boolean, string[]][]][])("%s", async (_, steps) => {
    const { store, asked, clock } = counted();
    await store.load(null);
    expect(asked).toEqual(["/profiles", ALL]);
    const start = clock.now;
    for (const [seconds, profile, force, expected] of steps) {
      asked.length = 0;
      clock.now = start + seconds * 1000;
      await store.load(profile, undefined, force);
      expect(asked).toEqual(expected);
      expect(store.state.current).toBe(true);
    }
  });

  it("a reset of the Socials state empties both caches", async () => {
    const { store, asked, generation } = counted();
    await store.load(null);
    generation.reset();
    asked.length = 0;
    await store.load(null);
    expect(asked).toEqual(["/profiles", ALL]);
  });
});
