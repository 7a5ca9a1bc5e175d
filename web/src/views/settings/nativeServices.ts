// The dialog's services over the core's commands and events.
import { nativeClient } from "../../platform/native";
import { listenNativeEvent } from "../../platform/nativeEvents";
import { asInstalledApps } from "../../platform/native/installedApps";
import { homeDir } from "../../platform/shell";
import { shortcutBindings } from "../../stores/shortcuts";
import { updateStatusStore } from "../../stores/updates";
import { cloudAccountStore } from "../../stores/cloudAccount";
import { nativeCompanyPort } from "../../stores/company";
import { socialsSettingsStore } from "../../stores/socials";
import { skoolConnectionStore } from "../../stores/skool";
import { fetchLicenseAsset } from "./licenses";
import type { SessionTrustView, SettingsServices } from "./services";

const listen = (event: string) => (listener: (payload: unknown) => void) => listenNativeEvent<unknown>(event, ({ payload }) => listener(payload));

export function nativeSettingsServices(trust: SessionTrustView): SettingsServices {
  return {
    updates: updateStatusStore(),
    cloudAccount: cloudAccountStore(),
    company: { port: nativeCompanyPort, writeClipboard: (text) => navigator.clipboard.writeText(text) },
    socials: socialsSettingsStore(),
    skool: skoolConnectionStore(),
    mcp: {
      status: () => nativeClient.invoke("mcp_status"),
      connection: () => nativeClient.invoke("mcp_connection"),
      setEnabled: (enabled) => nativeClient.invoke("mcp_set_enabled", { enabled }),
      onStatus: listen("mcp-status"),
    },
    trust,
    audioPlayers: {
      list: async () => {
        const apps = asInstalledApps(await nativeClient.listAudioPlayers());
        if (!apps) throw new Error("audio_player_list gave an answer of the wrong shape");
        return apps;
      },
    },
    bubble: {
      enabled: () => nativeClient.invoke("bubble_enabled"),
      setEnabled: (enabled) => nativeClient.invoke("bubble_set_enabled", { enabled }),
      onChanged: listen("bubble-enabled-changed"),
    },
    narration: {
      status: (refresh, provider) => nativeClient.invoke("narration_status", provider === undefined ? { refresh } : { refresh, provider }),
      setProvider: (provider) => nativeClient.invoke("narration_set_provider", { provider }),
      setKey: (key, provider) => nativeClient.invoke("narration_set_key", { key, provider }),
      clearKey: (provider) => nativeClient.invoke("narration_clear_key", { provider }),
    },
    calendar: {
      status: () => nativeClient.invoke("check_calendar_authorization"),
      requestAccess: () => nativeClient.invoke("request_calendar_access"),
      calendars: () => nativeClient.invoke("fetch_calendars"),
    },
    pickHomeGrant: () => nativeClient.pickHomeGrant(),
    homeDir: () => homeDir(),
    openUrl: (url) => nativeClient.openWebUrl(url, false),
    fetchLicenses: fetchLicenseAsset,
    setRecording: (recording) => shortcutBindings.setRecording(recording),
    onMenuShortcutRecorded: (handler) => shortcutBindings.onMenuShortcutRecorded(handler),
  };
}
