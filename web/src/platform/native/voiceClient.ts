// The page's road to dictation and read-back: the five voice commands and
// the `voice-event` stream, answers checked by shape. Failures arrive as the
// core sent them: the voice words them as the chat does, by the core's code.
import type { ArgsParam, CommandName } from "../shell";
import { listenNativeEvent, type StopListening } from "../nativeEvents";
import { nativeClient } from "./nativeClient";

export const VOICE_EVENT = "voice-event";

export interface VoiceStatus {
  supported: boolean;
  onDevice: boolean;
  readback: boolean;
  locale: string;
  microphonePermission: string;
  speechPermission: string;
}

export type VoiceEventKind = "listening" | "transcript" | "final" | "speaking" | "range" | "spoken" | "cancelled" | "error";

export interface VoiceEvent {
  sessionId: string;
  ownerKey: string;
  sequence: number;
  kind: VoiceEventKind | string;
  text: string;
}

/** What the voice coordinator and the dictation controls use; tests swap it. */
export interface VoiceClient {
  status(): Promise<VoiceStatus>;
  listen(handler: (event: VoiceEvent) => void): Promise<StopListening>;
  start(sessionId: string, ownerKey: string): Promise<void>;
  stop(sessionId: string): Promise<void>;
  cancel(sessionId: string): Promise<void>;
  speak(sessionId: string, ownerKey: string, text: string): Promise<void>;
}

function call<N extends CommandName>(command: N, ...args: ArgsParam<N>): Promise<unknown> {
  return nativeClient.invoke<N>(command, ...args);
}

function asStatus(value: unknown): VoiceStatus {
  const record = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  const flag = (key: string) => record[key] === true;
  const word = (key: string) => (typeof record[key] === "string" ? (record[key] as string) : "");
  return {
    supported: flag("supported"),
    onDevice: flag("onDevice"),
    readback: flag("readback"),
    locale: word("locale"),
    microphonePermission: word("microphonePermission"),
    speechPermission: word("speechPermission"),
  };
}

/** A payload with the five fields of its types, or null. */
export function asVoiceEvent(value: unknown): VoiceEvent | null {
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  const { sessionId, ownerKey, sequence, kind, text } = record;
  if (typeof sessionId !== "string" || typeof ownerKey !== "string" || typeof kind !== "string" || typeof text !== "string") return null;
  if (typeof sequence !== "number") return null;
  return { sessionId, ownerKey, sequence, kind, text };
}

export const voiceClient: VoiceClient = {
  async status() {
    return asStatus(await call("voice_status"));
  },
  listen(handler) {
    return listenNativeEvent<unknown>(VOICE_EVENT, (event) => {
      const payload = asVoiceEvent(event.payload);
      if (payload) handler(payload);
    });
  },
  async start(sessionId, ownerKey) {
    await call("voice_start", { sessionId, ownerKey });
  },
  async stop(sessionId) {
    await call("voice_stop", { sessionId });
  },
  async cancel(sessionId) {
    await call("voice_cancel", { sessionId });
  },
  async speak(sessionId, ownerKey, text) {
    await call("voice_speak", { sessionId, ownerKey, text });
  },
};
