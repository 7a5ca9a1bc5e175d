// A desktop voice service for the page's tests: records every command,
// lets a test hold a command's answer, and sends events to the listener.
import type { VoiceClient, VoiceEvent, VoiceStatus } from "../../../src/platform/native";

export interface Deferred {
  promise: Promise<void>;
  resolve(): void;
  reject(error: unknown): void;
}

export function deferred(): Deferred {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export class FakeVoice implements VoiceClient {
  calls: string[] = [];
  handler: ((event: VoiceEvent) => void) | null = null;
  statusAnswer: VoiceStatus = { supported: true, onDevice: true, readback: true, locale: "en_US", microphonePermission: "authorized", speechPermission: "authorized" };
  /** Answers held by the test, by command ("start", "cancel", …). */
  held: Partial<Record<string, Deferred>> = {};
  failing: Partial<Record<string, unknown>> = {};
  listenFailure: unknown = undefined;
  sessions: string[] = [];

  #answer(command: string): Promise<void> {
    if (command in this.failing) return Promise.reject(this.failing[command]);
    return this.held[command]?.promise ?? Promise.resolve();
  }
  status = async () => this.statusAnswer;
  listen = async (handler: (event: VoiceEvent) => void) => {
    if (this.listenFailure !== undefined) throw this.listenFailure;
    this.handler = handler;
    return () => {
      this.handler = null;
    };
  };
  start = (sessionId: string, ownerKey: string) => {
    this.calls.push(`start ${ownerKey}`);
    this.sessions.push(sessionId);
    return this.#answer("start");
  };
  speak = (sessionId: string, ownerKey: string, text: string) => {
    this.calls.push(`speak ${ownerKey} ${text}`);
    this.sessions.push(sessionId);
    return this.#answer("speak");
  };
  stop = (sessionId: string) => {
    this.calls.push(`stop ${this.sessions.indexOf(sessionId)}`);
    return this.#answer("stop");
  };
  cancel = (sessionId: string) => {
    this.calls.push(`cancel ${this.sessions.indexOf(sessionId)}`);
    return this.#answer("cancel");
  };

  /** An event of the n-th session (latest by default). */
  send(kind: string, text = "", options: { sequence: number; ownerKey: string; session?: number }): void {
    const sessionId = this.sessions[options.session ?? this.sessions.length - 1]!;
    this.handler?.({ sessionId, ownerKey: options.ownerKey, sequence: options.sequence, kind, text });
  }
}
