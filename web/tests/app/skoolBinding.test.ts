// The frame's Skool wiring over real state cells and a scripted core: the
// menu item kept in step once the page is ready, the sign-in outcomes
// followed only while posting is on outside repair, and the connect dialog
// closed when the menu switches posting off.
import { describe, expect, it, vi } from "vitest";
import { SkoolBinding, type SkoolFrame } from "../../src/app/skoolBinding";
import { createStateCell } from "../../src/stores/activation/stateCell";
import { SkoolConnectionStore } from "../../src/stores/skool";
import type { SkoolTransport } from "../../src/platform/native/skoolClient";
import { fakeSkool } from "../stores/skool/fakeSkool";

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

function setup(patch: Partial<SkoolTransport> = {}) {
  const core = fakeSkool({ sessionStatus: async () => ({ present: true, userName: "Ada" }), ...patch });
  const settings = createStateCell<{ skoolEnabled: boolean }>({ skoolEnabled: true });
  const status = createStateCell({ ready: false, repair: false });
  const menu: boolean[] = [];
  const toasts: string[] = [];
  const binding = new SkoolBinding(new SkoolConnectionStore(core.transport));
  const frame: SkoolFrame = {
    enabled: () => settings.get().skoolEnabled,
    running: () => status.get().ready && !status.get().repair,
    subscribe: (listener) => {
      const a = settings.subscribe(listener);
      const b = status.subscribe(listener);
      return () => (a(), b());
    },
    setEnabled: vi.fn((enabled: boolean) => settings.update(() => ({ skoolEnabled: enabled }))),
    setMenuState: async (enabled) => menu.push(enabled),
    showErrorToast: (text) => toasts.push(text),
  };
  const stop = binding.start(frame);
  return { core, settings, status, menu, toasts, binding, frame, stop };
}

const following = { connected: 1, failed: 1, cancelled: 1 };
const notFollowing = { connected: 0, failed: 0, cancelled: 0 };

describe("the frame's Skool wiring", () => {
  it("waits for the page to be ready, then sends the menu state once and follows the connection", async () => {
    const { core, status, menu, binding } = setup();
    await settle();
    expect(menu).toEqual([]);
    expect(core.listening()).toEqual({});
    status.update(() => ({ ready: true, repair: false }));
    status.update(() => ({ ready: true, repair: false }));
    await settle();
    expect(menu).toEqual([true]);
    expect(core.listening()).toEqual(following);
    expect(binding.store.state.session).toEqual({ present: true, userName: "Ada" });
  });

  it("logs a menu state the core could not take, and carries on", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { frame, status, core } = setup();
    const failure = new Error("no menu");
    frame.setMenuState = async () => Promise.reject(failure);
    status.update(() => ({ ready: true, repair: false }));
    await settle();
    expect(logged).toHaveBeenCalledWith("Failed to synchronize the Skool menu state:", failure);
    expect(core.listening()).toEqual(following);
    logged.mockRestore();
  });

  it("stops following in repair and when posting is switched off, and tells the menu", async () => {
    const { core, settings, status, menu, binding } = setup();
    status.update(() => ({ ready: true, repair: false }));
    await settle();
    binding.openConnect();
    settings.update(() => ({ skoolEnabled: false }));
    await settle();
    expect(menu).toEqual([true, false]);
    expect(core.listening()).toEqual(notFollowing);
    expect(binding.connectOpen.get()).toBe(false);
    settings.update(() => ({ skoolEnabled: true }));
    await settle();
    expect(core.listening()).toEqual(following);
    status.update(() => ({ ready: true, repair: true }));
    await settle();
    expect(core.listening()).toEqual(notFollowing);
  });

  it("takes the menu's switch into the settings and closes the connect dialog when it is off", async () => {
    const { frame, binding, settings } = setup();
    binding.openConnect();
    binding.menuSwitched(true);
    expect(binding.connectOpen.get()).toBe(true);
    binding.menuSwitched(false);
    expect(frame.setEnabled).toHaveBeenLastCalledWith(false);
    expect(settings.get().skoolEnabled).toBe(false);
    expect(binding.connectOpen.get()).toBe(false);
  });

  it("says when the connection cannot be followed", async () => {
    const { status, toasts } = setup({ onConnectFailed: async () => Promise.reject(new Error("callbacks are unavailable")) });
    status.update(() => ({ ready: true, repair: false }));
    await settle();
    expect(toasts).toEqual(["Couldn't receive Skool connection updates: callbacks are unavailable"]);
  });

  it("lets go of every listener when the frame stops", async () => {
    const { core, status, stop, menu } = setup();
    status.update(() => ({ ready: true, repair: false }));
    await settle();
    stop();
    await settle();
    status.update(() => ({ ready: false, repair: false }));
    expect(core.listening()).toEqual(notFollowing);
    expect(menu).toEqual([true]);
  });
});
