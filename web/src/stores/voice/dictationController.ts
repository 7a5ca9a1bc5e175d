// One owner's dictation and read-back: its session with the desktop, the
// events it accepts, its watchdog, and what the controls show. The chat's
// controls drive it; the voice coordinator keeps it from running beside
// another owner's session.
import type { VoiceClient, VoiceEvent } from "../../platform/native";
import { aiErrorText } from "../chatRuns";
import type { VoiceCoordinator } from "./voiceCoordinator";

export const MAX_VOICE_TEXT_BYTES = 65_536;
export const MAX_ERROR_CHARS = 1_000;
export const DICTATION_WATCHDOG_MS = 65_000;
export const READBACK_WATCHDOG_MS = 185_000;
export const NO_EVENT_LISTENER = "The local voice event listener is unavailable.";

export type VoiceMode = "dictation" | "readback";
export type VoiceControlState = "idle" | "starting" | "listening" | "speaking" | "finishing";

export interface DictationSnapshot {
  state: VoiceControlState;
  transcript: string;
  /** The owner key the transcript was captured for. */
  transcriptOwner: string;
  error: string | null;
}

export interface DictationDeps {
  client: Pick<VoiceClient, "listen" | "start" | "stop" | "cancel" | "speak">;
  coordinator: VoiceCoordinator;
  newSessionId(): string;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Receives finished dictation and "Use captured text". */
  onText(text: string): void;
}

interface Session {
  id: string;
  ownerKey: string;
  sequence: number;
  mode: VoiceMode;
  watchdog: unknown;
}

const encoder = new TextEncoder();
export const utf8Bytes = (text: string) => encoder.encode(text).length;

/** The voice speaks beside the chat, so its failures read as the chat's do. */
export const voiceErrorText = aiErrorText;

export class DictationController {
  #deps: DictationDeps;
  #ownerId: string;
  #ownerKey = "";
  #session: Session | null = null;
  #startToken = 0;
  #snapshot: DictationSnapshot = { state: "idle", transcript: "", transcriptOwner: "", error: null };
  #listeners = new Set<() => void>();
  #listening: Promise<() => void> | null = null;
  #unregister: () => void;

  constructor(ownerId: string, deps: DictationDeps) {
    this.#ownerId = ownerId;
    this.#deps = deps;
    this.#unregister = this.#register();
  }

  /** Takes part again after `dispose`, as a remounted component does. */
  attach(): void {
    this.#unregister();
    this.#unregister = this.#register();
  }

  snapshot(): DictationSnapshot {
    return this.#snapshot;
  }
  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** The conversation the controls serve; empty or another one ends any session. */
  setOwnerKey(ownerKey: string): void {
    if (ownerKey === this.#ownerKey) return;
    this.#ownerKey = ownerKey;
    void this.cancel();
  }

  startDictation(): Promise<void> {
    return this.#start("dictation", "");
  }
  startReadback(text: string): Promise<void> {
    return this.#start("readback", text);
  }

  /** "Finish dictation": the desktop ends the session with its final words. */
  async finish(): Promise<void> {
    const session = this.#session;
    if (!session || session.mode !== "dictation") return;
    this.#set({ state: "finishing" });
    try {
      await this.#deps.coordinator.track(this.#deps.client.stop(session.id));
    } catch (error) {
      this.#set({ error: voiceErrorText(error) });
      await this.cancel();
    }
  }

  /** Ends the session here at once and tells the desktop; the promise is the desktop's cancel. */
  cancel(): Promise<void> {
    this.#startToken += 1;
    const session = this.#session;
    if (!session) {
      // Words an error left behind belong to the owner that was cancelled.
      if (this.#snapshot.state !== "idle" || this.#snapshot.transcript) this.#set({ state: "idle", transcript: "" });
      return Promise.resolve();
    }
    this.#end(session);
    this.#set({ state: "idle", transcript: "" });
    return this.#deps.coordinator.track(this.#deps.client.cancel(session.id)).catch(() => undefined);
  }

  /** Hands the transcript of a session that ended in an error to the draft. */
  useCapturedText(): void {
    const { state, transcript, transcriptOwner } = this.#snapshot;
    if (state !== "idle" || !transcript || transcriptOwner !== this.#ownerKey) return;
    this.#set({ transcript: "" });
    this.#deps.onText(transcript);
  }

  dispose(): void {
    void this.cancel();
    this.#unregister();
    this.#unregister = () => undefined;
    void this.#listening?.then((stop) => stop(), () => undefined);
    this.#listening = null;
  }

  #register(): () => void {
    return this.#deps.coordinator.register(this.#ownerId, () => this.cancel());
  }

  async #start(mode: VoiceMode, text: string): Promise<void> {
    const ownerKey = this.#ownerKey;
    if (!ownerKey) return;
    const pendingCancel = this.cancel();
    const token = this.#startToken;
    this.#set({ state: mode === "dictation" ? "starting" : "speaking", transcript: "", error: null });
    try {
      await this.#deps.coordinator.claim(this.#ownerId);
      await pendingCancel;
      await this.#listen();
    } catch (error) {
      if (token === this.#startToken) this.#set({ state: "idle", error: voiceErrorText(error) });
      return;
    }
    if (token !== this.#startToken || ownerKey !== this.#ownerKey) return;
    const session: Session = { id: this.#deps.newSessionId(), ownerKey, sequence: 0, mode, watchdog: null };
    session.watchdog = this.#deps.setTimeout(
      () => {
        if (this.#session === session) void this.cancel();
      },
      mode === "dictation" ? DICTATION_WATCHDOG_MS : READBACK_WATCHDOG_MS,
    );
    this.#session = session;
    try {
      const call = mode === "dictation" ? this.#deps.client.start(session.id, ownerKey) : this.#deps.client.speak(session.id, ownerKey, text);
      await this.#deps.coordinator.track(call);
      if (this.#session !== session) void this.#deps.coordinator.track(this.#deps.client.cancel(session.id)).catch(() => undefined);
    } catch (error) {
      if (this.#session !== session) return;
      await this.cancel();
      this.#set({ error: voiceErrorText(error) });
    }
  }

  #listen(): Promise<() => void> {
    if (!this.#listening) {
      this.#listening = this.#deps.client.listen((event) => this.#onEvent(event)).catch((error: unknown) => {
        this.#listening = null;
        throw error ?? new Error(NO_EVENT_LISTENER);
      });
    }
    return this.#listening;
  }

  #onEvent(event: VoiceEvent): void {
    const session = this.#session;
    if (!session || event.sessionId !== session.id || event.ownerKey !== session.ownerKey || event.ownerKey !== this.#ownerKey) return;
    if (!Number.isInteger(event.sequence) || event.sequence <= session.sequence) return;
    if (utf8Bytes(event.text) > MAX_VOICE_TEXT_BYTES) return;
    session.sequence = event.sequence;
    switch (event.kind) {
      case "transcript":
        if (session.mode === "dictation") this.#set({ transcript: event.text, transcriptOwner: session.ownerKey });
        return;
      case "listening":
        if (session.mode === "dictation") this.#set({ state: "listening" });
        return;
      case "speaking":
        if (session.mode === "readback") this.#set({ state: "speaking" });
        return;
      case "final":
        this.#end(session);
        this.#set({ state: "idle", transcript: "" });
        if (session.mode === "dictation" && event.text.trim()) this.#deps.onText(event.text);
        return;
      case "error":
        this.#end(session);
        this.#set({ state: "idle", error: event.text.slice(0, MAX_ERROR_CHARS) });
        return;
      case "spoken":
      case "cancelled":
        this.#end(session);
        this.#set({ state: "idle", transcript: "" });
        return;
    }
  }

  #end(session: Session): void {
    this.#deps.clearTimeout(session.watchdog);
    if (this.#session === session) this.#session = null;
  }

  #set(change: Partial<DictationSnapshot>): void {
    this.#snapshot = { ...this.#snapshot, ...change };
    for (const listener of [...this.#listeners]) listener();
  }
}
