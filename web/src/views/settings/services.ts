// What the dialog asks of the core and the rest of the page. The frame gives
// the native implementation; tests give fakes.
import type { UpdateStatusStore } from "../../stores/updates";
import type { CloudAccountStore } from "../../stores/cloudAccount";
import type { SocialsSettingsStore } from "../../stores/socials";
import type { SkoolConnectionStore } from "../../stores/skool";
import { asNativeError } from "../../platform/native";
import type { CompanyServices } from "./CompanySection";
import type { AudioPlayers } from "./ResourcesSection";

export type Stop = () => void;

/** The speech services narration can use. */
export type VoiceProvider = "gemini" | "grok" | "openai";

export interface SessionTrustView {
  trustedSessions(): readonly { connection: string; client: string; workspace: string }[];
  subscribeTrust(listener: () => void): () => void;
  revokeTrust(connection?: string, workspace?: string): void;
}

export interface SettingsServices {
  updates: UpdateStatusStore;
  cloudAccount: CloudAccountStore;
  /** The company section of the Cloud tab: the core's company account command and the clipboard. */
  company: CompanyServices;
  /** The Socials tab: the Zernio key the core keeps and the connection test. */
  socials: SocialsSettingsStore;
  /** The Skool tab: the session the core keeps and the communities to post to. */
  skool: SkoolConnectionStore;
  mcp: {
    status(): Promise<unknown>;
    /** mcp_connection: what an outside client runs to connect. */
    connection(): Promise<unknown>;
    setEnabled(enabled: boolean): Promise<unknown>;
    onStatus(listener: (status: unknown) => void): Promise<Stop>;
  };
  trust: SessionTrustView;
  bubble: {
    enabled(): Promise<unknown>;
    setEnabled(enabled: boolean): Promise<unknown>;
    onChanged(listener: (payload: unknown) => void): Promise<Stop>;
  };
  narration: {
    status(refresh: boolean, provider?: VoiceProvider): Promise<unknown>;
    setProvider(provider: VoiceProvider): Promise<unknown>;
    setKey(key: string, provider: VoiceProvider): Promise<unknown>;
    clearKey(provider: VoiceProvider): Promise<unknown>;
  };
  calendar: {
    status(): Promise<unknown>;
    requestAccess(): Promise<unknown>;
    calendars(): Promise<unknown>;
  };
  /** The installed players for audio resources; absent where the desktop lists none. */
  audioPlayers?: AudioPlayers;
  pickHomeGrant(): Promise<unknown>;
  /** The user's home folder, shown as "~". */
  homeDir(): Promise<string>;
  openUrl(url: string): Promise<unknown>;
  fetchLicenses(): Promise<unknown>;
  /** Turns the interface's own shortcut handling off and on around a recording. */
  setRecording(recording: boolean): Promise<void>;
  /** While recording: the combination of a menu item the native menu swallowed. */
  onMenuShortcutRecorded(handler: (combination: string) => void): Promise<Stop>;
}

/** A failure's own message, else the fixed text. */
export function messageOf(error: unknown, fallback: string): string {
  if (typeof error === "string" && error.trim() !== "") return error;
  // A command's failure: in the words of its code where the core's are not for people.
  if (typeof error === "object" && error !== null && typeof (error as { code?: unknown }).code === "string") error = asNativeError(error);
  if (error instanceof Error && error.message.trim() !== "") return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    const message = (error as { message: string }).message;
    if (message.trim() !== "") return message;
  }
  return fallback;
}
