// A Skool core in memory: a session to report, scripted answers for the
// commands a test sets, and the sign-in events it can send.
import type { SkoolTransport } from "../../../src/platform/native/skoolClient";

const refused = async () => Promise.reject({ code: "unsupported", message: "Skool posting is not available in this build" });

export interface FakeSkool {
  transport: SkoolTransport;
  connected(userName: string): void;
  failed(message: string): void;
  cancelled(): void;
  /** How many handlers of each event are listening now. */
  listening(): Record<string, number>;
}

export function fakeSkool(patch: Partial<SkoolTransport> = {}): FakeSkool {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const listen = (event: string, handler: (payload: unknown) => void) => {
    const set = handlers.get(event) ?? new Set();
    handlers.set(event, set);
    set.add(handler);
    return Promise.resolve(() => void set.delete(handler));
  };
  const send = (event: string, payload?: unknown) => [...(handlers.get(event) ?? [])].forEach((handler) => handler(payload));
  const transport: SkoolTransport = {
    connect: async () => undefined,
    sessionStatus: async () => ({ present: false, userName: "" }),
    disconnect: async () => undefined,
    findCommunity: refused,
    youtubeVideos: refused,
    request: refused,
    uploadMedia: refused,
    onConnected: (handler) => listen("connected", (name) => handler(name as string)),
    onConnectFailed: (handler) => listen("failed", (message) => handler(message as string)),
    onConnectCancelled: (handler) => listen("cancelled", () => handler()),
    ...patch,
  };
  return {
    transport,
    connected: (userName) => send("connected", userName),
    failed: (message) => send("failed", message),
    cancelled: () => send("cancelled"),
    listening: () => Object.fromEntries([...handlers].map(([event, set]) => [event, set.size])),
  };
}
