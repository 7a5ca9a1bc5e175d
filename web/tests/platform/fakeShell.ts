// A stand-in for the object the native shell injects: it records every call and
// lets a test answer commands and fire events by callback id, as the core does.
import type { VelmarInternals } from "../../src/platform/shell/internals";

export type Answer = (args: Record<string, unknown>) => unknown;

export class FakeShell implements VelmarInternals {
  metadata = { currentWindow: { label: "main" }, currentWebview: { label: "main" } };
  platform = "linux" as const;
  /** Every call in order: commands, callback registrations and releases. */
  log: string[] = [];
  calls: { name: string; args: Record<string, unknown> }[] = [];
  callbacks = new Map<number, (payload: unknown) => void>();
  answers = new Map<string, Answer>();
  /** The core's listeners by id, as `plugin:event|listen` made them. */
  listeners = new Map<number, { event: string; target: string; handler: number }>();
  private nextCallback = 1;
  private nextListener = 100;

  constructor() {
    this.answers.set("plugin:event|listen", ({ event, target, handler }) => {
      const id = this.nextListener++;
      this.listeners.set(id, { event: event as string, target: JSON.stringify(target), handler: handler as number });
      return id;
    });
    this.answers.set("plugin:event|unlisten", ({ eventId }) => {
      this.listeners.delete(eventId as number);
      return null;
    });
  }

  invoke(name: string, args: object = {}): Promise<unknown> {
    this.calls.push({ name, args: args as Record<string, unknown> });
    this.log.push(name);
    const answer = this.answers.get(name);
    try {
      return Promise.resolve(answer ? answer(args as Record<string, unknown>) : null);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  transformCallback(fn: (payload: unknown) => void): number {
    const id = this.nextCallback++;
    this.callbacks.set(id, fn);
    this.log.push(`register ${id}`);
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
    this.log.push(`release ${id}`);
  }

  convertFileSrc(path: string): string {
    return `velmar-asset://localhost/${encodeURIComponent(path)}`;
  }

  /** Fails the command `name` with `error` as the core would send it. */
  fail(name: string, error: unknown): void {
    this.answers.set(name, () => {
      throw error;
    });
  }

  /** Delivers an event the way the core does: to every listener whose name and target match, named with its sender when given. */
  emit(event: string, payload: unknown, target: object = { kind: "Any" }, source?: string): void {
    for (const [id, listener] of this.listeners) {
      if (listener.event !== event || listener.target !== JSON.stringify(target)) continue;
      this.callbacks.get(listener.handler)?.({ event, id, payload, ...(source === undefined ? {} : { source }) });
    }
  }

  install(): this {
    window.__VELMAR_INTERNALS__ = this;
    return this;
  }
}

export function removeShell(): void {
  delete window.__VELMAR_INTERNALS__;
}
