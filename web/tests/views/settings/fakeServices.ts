// Services for the dialog in tests: the update store over a fake port, and
// every command answering what the test sets.
import { vi } from "vitest";
import { UpdateStatusStore, type UpdatePort } from "../../../src/stores/updates";
import { CloudAccountStore } from "../../../src/stores/cloudAccount";
import { makeZernioClient, SocialsGeneration, SocialsSettingsStore } from "../../../src/stores/socials";
import { NO_SOCIALS } from "../../stores/socials/fakeTransport";
import { SkoolConnectionStore } from "../../../src/stores/skool";
import { fakeSkool } from "../../stores/skool/fakeSkool";
import type { SettingsDialogProps, SettingsServices } from "../../../src/views/settings";
import type { DataTabServices, DataWorkView, TransferKind } from "../../../src/views/settings/dataServices";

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
    // A core without cloud accounts: every account command is refused.
    cloudAccount: new CloudAccountStore({
      status: async () => Promise.reject({ code: "unsupported" }),
      start: async () => Promise.reject({ code: "unsupported" }),
      cancel: async () => Promise.reject({ code: "unsupported" }),
      signOut: async () => Promise.reject({ code: "unsupported" }),
    }),
    company: { port: { request: async () => Promise.reject({ code: "unsupported" }) }, writeClipboard: vi.fn(async () => undefined) },
    socials: new SocialsSettingsStore(NO_SOCIALS, makeZernioClient(NO_SOCIALS), new SocialsGeneration()),
    skool: new SkoolConnectionStore(fakeSkool().transport),
    mcp: {
      status: async () => ({ supported: true, enabled: false, ready: false, epoch: 1 }),
      connection: async () => ({ command: "/opt/velmar/velmar", args: ["--mcp-stdio", "--socket", "/run/user/1000/velmar/bridge.sock"], socketPath: "/run/user/1000/velmar/bridge.sock" }),
      setEnabled: vi.fn(),
      onStatus: on("mcp-status"),
    },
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

/** A status line that shows `line` until `show` gives another. */
/** A source of `line` that shows another when told. */
export function statusOf<T = string | null>(line: T): { read(): T; subscribe(listener: () => void): () => void; show(next: T): void } {
  const listeners = new Set<() => void>();
  return {
    read: () => line,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    show: (next) => {
      line = next;
      for (const listener of listeners) listener();
    },
  };
}

/** The Data and Privacy tabs' inputs with nothing running and no locked-files status. */
/** `transfer` may be given as the kind that runs; it is then a source that never changes. */
export function fakeDataProps({ transfer, ...work }: Partial<Omit<DataWorkView, "transfer">> & { transfer?: TransferKind | null | DataWorkView["transfer"] } = {}): Pick<SettingsDialogProps, "data" | "lockedFiles"> {
  const services: DataTabServices = {
    pickBackupFolder: vi.fn(async () => null),
    managedResourceFolder: vi.fn(async () => false),
    fileSizes: vi.fn(async (paths: string[]) => paths.map(() => null)),
    backupFolderUsage: vi.fn(async () => ({ totalBytes: 0, backupCount: 0 })),
    archiveInventory: vi.fn(async () => []),
    deleteArchives: vi.fn(async () => null),
    showInFileManager: vi.fn(async () => null),
  };
  return {
    data: {
      services,
      work: {
        fileTree: [], backupRunning: false, cancelRequested: false, progress: null, transfer: typeof transfer === "object" && transfer !== null ? transfer : statusOf(transfer ?? null), transferStatus: statusOf(null), workMayStart: true,
        backUpNow: vi.fn(), cancelBackup: vi.fn(), exportAll: vi.fn(), importArchive: vi.fn(), backupFolderChosen: vi.fn(),
        ...work,
      },
    },
    lockedFiles: {
      status: null,
      client: {
        unlockWithOwnerAuth: vi.fn(async () => true), changePin: vi.fn(async () => null), recoveryKey: vi.fn(async () => "AGE-SECRET-KEY-1X"),
        importRecoveryKey: vi.fn(async () => null), lockNow: vi.fn(async () => null), refreshStatus: vi.fn(async () => undefined),
      },
    },
  };
}
