// The page's view of the core's update record: one store per page, started by
// the first component that reads it. Checks and installs run one at a time.
import { asNativeError } from "../../platform/native";

export interface AvailableUpdate {
  version: string;
  notes: string;
  date: string | null;
}

export interface UpdateStatus {
  current: string;
  configured: boolean;
  available: AvailableUpdate | null;
  installed: boolean;
  checkedAt: number | null;
  error: string | null;
}

export interface UpdateStoreState {
  status: UpdateStatus | null;
  busy: null | "check" | "install";
  error: string | null;
}

export const CHECK_FAILED = "Velmar couldn't check for updates.";
export const INSTALL_FAILED = "The update wasn't installed.";

/** What the store needs of the core and the window. */
export interface UpdatePort {
  status(): Promise<unknown>;
  check(): Promise<unknown>;
  install(version: string): Promise<unknown>;
  /** Listens to `update-status`; resolves to the stop function. */
  listen(handler: (payload: unknown) => void): Promise<() => void>;
  /** Asks the window to close, so that the close guard writes everything first. */
  requestClose(): Promise<void>;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const stringOrNull = (value: unknown): value is string | null => value === null || typeof value === "string";

function asAvailable(value: unknown): AvailableUpdate | null | undefined {
  if (value === null) return null;
  if (!isObject(value) || typeof value.version !== "string" || typeof value.notes !== "string" || !stringOrNull(value.date)) return undefined;
  return { version: value.version, notes: value.notes, date: value.date };
}

/** The core's status record, or null when the answer is not one: a malformed answer is never half-used. */
function asStatus(value: unknown): UpdateStatus | null {
  if (!isObject(value)) return null;
  const available = asAvailable(value.available);
  const checkedAt = value.checkedAt;
  if (typeof value.current !== "string" || typeof value.configured !== "boolean" || available === undefined || typeof value.installed !== "boolean") return null;
  if (!(checkedAt === null || (typeof checkedAt === "number" && Number.isInteger(checkedAt))) || !stringOrNull(value.error)) return null;
  return { current: value.current, configured: value.configured, available, installed: value.installed, checkedAt, error: value.error };
}

/** The failure's own text, or the fixed one when it brought none. */
function failureText(error: unknown, fallback: string): string {
  const text = typeof error === "string" ? error : asNativeError(error).message;
  return text.trim() === "" ? fallback : text;
}

export class UpdateStatusStore {
  #state: UpdateStoreState = { status: null, busy: null, error: null };
  #listeners = new Set<() => void>();
  #started = false;
  #stop: (() => void) | null = null;

  constructor(private readonly port: UpdatePort) {}

  get state(): UpdateStoreState {
    return this.#state;
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #set(patch: Partial<UpdateStoreState>): void {
    this.#state = { ...this.#state, ...patch };
    for (const listener of this.#listeners) listener();
  }

  /** Listens to the core's announcements, then asks once; an announcement that came first wins over the answer. */
  start(): void {
    if (this.#started) return;
    this.#started = true;
    let announced = false;
    void this.port
      .listen((payload) => {
        const status = asStatus(payload);
        if (!status) return;
        announced = true;
        this.#set({ status });
      })
      .then(
        (stop) => {
          this.#stop = stop;
        },
        (error: unknown) => console.info("Update status events unavailable:", error),
      )
      .then(() => this.port.status())
      .then(
        (answer) => {
          const status = asStatus(answer);
          if (status && !announced) this.#set({ status });
        },
        (error: unknown) => console.error("Update status:", error),
      );
  }

  stop(): void {
    this.#stop?.();
    this.#stop = null;
    this.#started = false;
  }

  async check(): Promise<void> {
    if (this.#state.busy !== null) return;
    this.#set({ busy: "check" });
    try {
      const status = asStatus(await this.port.check());
      // An answer that is not a status record is a failed check.
      this.#set(status ? { busy: null, error: null, status } : { busy: null, error: CHECK_FAILED });
    } catch (error) {
      this.#set({ busy: null, error: failureText(error, CHECK_FAILED) });
    }
  }

  /** Installs the offered version; on success the window closes through its close request, so nothing unsaved is lost. */
  async install(version: string): Promise<void> {
    if (this.#state.busy !== null) return;
    this.#set({ busy: "install" });
    try {
      await this.port.install(version);
    } catch (error) {
      this.#set({ busy: null, error: failureText(error, INSTALL_FAILED) });
      return;
    }
    const status = this.#state.status;
    this.#set({ busy: null, error: null, status: status ? { ...status, installed: true } : status });
    await this.port.requestClose().catch((error: unknown) => console.error("Failed to close window:", error));
  }
}

/** Whether the "Update" pill shows: an update is offered and not installed yet. */
export function offeredUpdate(status: UpdateStatus | null): AvailableUpdate | null {
  return status && status.available && !status.installed ? status.available : null;
}
