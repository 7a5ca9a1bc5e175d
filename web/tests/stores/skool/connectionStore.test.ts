// The Skool connection over a scripted core: the sign-in attempt settled by
// its events, status and disconnect, communities added, selected and
// removed in the settings, and answers that arrive after a newer operation.
import { describe, expect, it, vi } from "vitest";
import { SkoolConnectionStore, type SkoolSettingsHost, type SkoolSettingsPatch } from "../../../src/stores/skool";
import { SkoolTransportError, type SkoolCommunity } from "../../../src/platform/native/skoolClient";
import { fakeSkool } from "./fakeSkool";

const MAKERS: SkoolCommunity = { id: "g1", name: "Makers", slug: "makers" };
const WRITERS: SkoolCommunity = { id: "g2", name: "Writers", slug: "writers" };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

// Settings that take each change, as the app's state does.
function settingsHost(communities: SkoolCommunity[] = [], communityId: string | null = null) {
  const changes: SkoolSettingsPatch[] = [];
  const host: SkoolSettingsHost = {
    communities,
    communityId,
    change(patch) {
      changes.push(patch);
      if (patch.skoolCommunities) host.communities = patch.skoolCommunities;
      if (patch.skoolCommunityId !== undefined) host.communityId = patch.skoolCommunityId;
    },
  };
  return { host, changes };
}

describe("signing in", () => {
  it.each([
    ["connected", (core: ReturnType<typeof fakeSkool>) => core.connected("Ada"), { session: { present: true, userName: "Ada" }, busy: null, error: null }],
    ["failed", (core: ReturnType<typeof fakeSkool>) => core.failed("Skool session expired. Connect again."), { session: { present: false, userName: "" }, busy: null, error: "Skool session expired. Connect again." }],
    ["cancelled", (core: ReturnType<typeof fakeSkool>) => core.cancelled(), { session: { present: false, userName: "" }, busy: null, error: null }],
  ])("waits for the window's outcome, then shows it: %s", async (_, outcome, expected) => {
    const core = fakeSkool();
    const connect = vi.spyOn(core.transport, "connect");
    const store = new SkoolConnectionStore(core.transport);
    const stop = await store.follow();
    await store.refresh();
    await store.connect();
    await store.connect();
    expect(connect).toHaveBeenCalledTimes(1);
    expect(store.state.busy).toBe("connecting");
    outcome(core);
    expect(store.state).toEqual(expected);
    stop();
    expect(core.listening()).toEqual({ connected: 0, failed: 0, cancelled: 0 });
  });

  it("shows a window that could not open and ends the attempt", async () => {
    const core = fakeSkool({ connect: async () => Promise.reject(new SkoolTransportError("unsupported", "Turn on Skool posting in the Velmar menu first.", "Open Skool login")) });
    const store = new SkoolConnectionStore(core.transport);
    await store.connect();
    expect(store.state).toMatchObject({ busy: null, error: "Turn on Skool posting in the Velmar menu first." });
  });

  it("does not let a status asked before sign-in finished undo the sign-in", async () => {
    const status = deferred<{ present: boolean; userName: string }>();
    const core = fakeSkool({ sessionStatus: () => status.promise });
    const store = new SkoolConnectionStore(core.transport);
    await store.follow();
    const asking = store.refresh();
    core.connected("Ada");
    status.resolve({ present: false, userName: "" });
    await asking;
    expect(store.state.session).toEqual({ present: true, userName: "Ada" });
  });

  it("says when the sign-in outcomes cannot be followed, and keeps none of the listeners", async () => {
    const core = fakeSkool();
    const store = new SkoolConnectionStore({ ...core.transport, onConnectCancelled: async () => Promise.reject(new Error("no callbacks")) });
    await store.follow();
    expect(store.state.error).toBe("Couldn't receive Skool connection updates: no callbacks");
    expect(core.listening()).toEqual({ connected: 0, failed: 0 });
  });
});

describe("status and disconnect", () => {
  it("reads the session, and a failed read as signed out with its words", async () => {
    const store = new SkoolConnectionStore(fakeSkool({ sessionStatus: async () => ({ present: true, userName: "Ada" }) }).transport);
    await store.refresh();
    expect(store.state.session).toEqual({ present: true, userName: "Ada" });
    const failing = new SkoolConnectionStore(fakeSkool({ sessionStatus: async () => Promise.reject(new SkoolTransportError("io_error", "Read Skool session failed", "Read Skool session")) }).transport);
    await failing.refresh();
    expect(failing.state).toMatchObject({ session: { present: false }, error: "Read Skool session failed" });
  });

  it("signs out only when the core cleared the session", async () => {
    let refuse = true;
    const core = fakeSkool({
      sessionStatus: async () => ({ present: true, userName: "Ada" }),
      disconnect: async () => (refuse ? Promise.reject(new SkoolTransportError("io_error", "Clear Skool session failed: the keyring is locked", "Disconnect Skool")) : undefined),
    });
    const store = new SkoolConnectionStore(core.transport);
    await store.refresh();
    await store.disconnect();
    expect(store.state).toMatchObject({ session: { present: true, userName: "Ada" }, busy: null, error: "Clear Skool session failed: the keyring is locked" });
    refuse = false;
    await store.disconnect();
    expect(store.state).toEqual({ session: { present: false, userName: "" }, busy: null, error: null });
  });
});

describe("communities", () => {
  it("adds a found community, selects it, and says what it is doing meanwhile", async () => {
    const found = deferred<SkoolCommunity>();
    const findCommunity = vi.fn(() => found.promise);
    const store = new SkoolConnectionStore(fakeSkool({ findCommunity }).transport);
    const { host, changes } = settingsHost([MAKERS], "g1");
    const adding = store.addCommunity("  https://www.skool.com/writers  ", host);
    expect(store.busyText).toBe("Finding community…");
    found.resolve(WRITERS);
    expect(await adding).toBe(true);
    expect(findCommunity).toHaveBeenCalledWith("https://www.skool.com/writers");
    expect(changes).toEqual([{ skoolCommunities: [MAKERS, WRITERS], skoolCommunityId: "g2" }]);
    expect(store.busyText).toBeNull();
  });

  it("refreshes a community added again rather than listing it twice", async () => {
    const renamed = { ...MAKERS, name: "Makers Club" };
    const store = new SkoolConnectionStore(fakeSkool({ findCommunity: async () => renamed }).transport);
    const { host } = settingsHost([MAKERS, WRITERS], "g2");
    await store.addCommunity("makers", host);
    expect(host).toMatchObject({ communities: [renamed, WRITERS], communityId: "g1" });
  });

  it.each([
    ["blank input, without asking", "   ", 0, null],
    ["a community Skool does not know", "nope", 1, "No Skool community called “nope”. Check the URL."],
  ])("adds nothing for %s", async (_, typed, asked, error) => {
    const findCommunity = vi.fn(async () => Promise.reject(new SkoolTransportError("invalid_path", "No Skool community called “nope”. Check the URL.", "Find Skool community")));
    const store = new SkoolConnectionStore(fakeSkool({ findCommunity }).transport);
    const { host, changes } = settingsHost([MAKERS], "g1");
    expect(await store.addCommunity(typed, host)).toBe(false);
    expect(findCommunity).toHaveBeenCalledTimes(asked);
    expect(changes).toEqual([]);
    expect(store.state.error).toBe(error);
  });

  it("drops a look-up that a disconnect overtook", async () => {
    const found = deferred<SkoolCommunity>();
    const store = new SkoolConnectionStore(fakeSkool({ findCommunity: () => found.promise }).transport);
    const { host, changes } = settingsHost();
    const adding = store.addCommunity("writers", host);
    await store.disconnect();
    found.resolve(WRITERS);
    expect(await adding).toBe(false);
    expect(changes).toEqual([]);
  });

  it.each([
    ["the active one: the first left becomes active", "g1", "g1", { skoolCommunities: [WRITERS], skoolCommunityId: "g2" }],
    ["another one: the active one stays", "g2", "g1", { skoolCommunities: [MAKERS], skoolCommunityId: "g1" }],
  ])("removes %s", (_, removed, active, expected) => {
    const store = new SkoolConnectionStore(fakeSkool().transport);
    const { host, changes } = settingsHost([MAKERS, WRITERS], active);
    store.removeCommunity(removed, host);
    expect(changes).toEqual([expected]);
  });

  it("selects only a listed community, and stores the channel trimmed or clears it", () => {
    const store = new SkoolConnectionStore(fakeSkool().transport);
    const { host, changes } = settingsHost([MAKERS, WRITERS], "g1");
    store.selectCommunity("g2", host);
    store.selectCommunity("gone", host);
    store.setChannel("  https://www.youtube.com/@ada ", host);
    store.setChannel("   ", host);
    expect(changes).toEqual([{ skoolCommunityId: "g2" }, { skoolYouTubeChannel: "https://www.youtube.com/@ada" }, { skoolYouTubeChannel: null }]);
  });
});
