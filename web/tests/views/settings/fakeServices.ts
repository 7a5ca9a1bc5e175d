// Services for the dialog in tests: the update store over a fake port, and
// every command answering what the test sets.
import { vi } from "vitest";
import { UpdateStatusStore, type UpdatePort } from "../../../src/stores/updates";
import type { SettingsServices } from "../../../src/views/settings";

const NO_TRUSTS: readonly never[] = [];

export function fakeServices(patch: Partial<SettingsServices> = {}, port: Partial<UpdatePort> = {}) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const on = (name: string) => async (listener: (payload: unknown) => void) => {
    listeners.set(name, listener);
    return () => listeners.delete(name);
  };
  const updates = new UpdateStatusStore({
    status: async () => ({ current: "0.3.1", configured: true, available: null, installed: false, checkedAt: null, error: null }),
    check: vi.fn(async () => ({ current: "0.3.1", configured: true, available: null, installed: false, checkedAt: 1, error: null })),
    install: async () => null,
    listen: async () => () => undefined,
    requestClose: async () => undefined,
    ...port,
  });
  const services: SettingsServices = {
    updates,
    mcp: { status: async () => ({ supported: true, enabled: false, ready: false, epoch: 1 }), setEnabled: vi.fn(), onStatus: on("mcp-status") },
    trust: { trustedSessions: () => NO_TRUSTS, subscribeTrust: () => () => undefined, revokeTrust: vi.fn() },
    bubble: { enabled: async () => Promise.reject({ code: "unsupported" }), setEnabled: vi.fn(), onChanged: on("bubble-enabled-changed") },
    narration: { status: async () => Promise.reject({ code: "unsupported" }), setProvider: vi.fn(), setKey: vi.fn(), clearKey: vi.fn() },
    calendar: { status: async () => Promise.reject({ code: "unsupported" }), requestAccess: vi.fn(), calendars: async () => [] },
    pickHomeGrant: vi.fn(async () => null),
    homeDir: async () => "/home/ada",
    openUrl: vi.fn(),
    fetchLicenses: async () => ({ format: 1, packages: [], texts: [] }),
    setRecording: vi.fn(async () => undefined),
    onMenuShortcutRecorded: async (handler) => {
      listeners.set("menu-shortcut-recorded", handler as (payload: unknown) => void);
      return () => listeners.delete("menu-shortcut-recorded");
    },
    ...patch,
  };
  return { services, emit: (name: string, payload: unknown) => listeners.get(name)?.(payload) };
}
