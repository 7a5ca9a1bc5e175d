// The browser settings the core keeps for itself (trusted apps, sites always
// opened outside, the outside browser and the page look), sent once the page
// is ready and again whenever one of them changes.
import type { FrameData } from "../applyLoadedState";

export interface BrowserSettingsClient {
  setTrustedApps(bundleIds: string[]): Promise<unknown>;
  setExternalSites(sites: string[]): Promise<unknown>;
  setExternal(id: string): Promise<unknown>;
  setAppearance(mode: string): Promise<unknown>;
}

export interface BrowserSettingsSyncDeps {
  settings(): FrameData;
  /** Ready, not in repair, and the browser client present. */
  running(): boolean;
  subscribe(listener: () => void): () => void;
  client: BrowserSettingsClient;
  log?(message: string, error: unknown): void;
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : []);

/** What each browser setting sends, keyed by the text logged when it fails. */
export function browserSettingsToSend(settings: FrameData): { label: string; key: string; send: (client: BrowserSettingsClient) => Promise<unknown> }[] {
  const bundleIds = (Array.isArray(settings.trustedApps) ? settings.trustedApps : [])
    .map((app) => (typeof app === "object" && app !== null ? (app as { bundleId?: unknown }).bundleId : undefined))
    .filter((id): id is string => typeof id === "string");
  const sites = texts(settings.browserExternalSites);
  const external = typeof settings.externalBrowser === "string" ? settings.externalBrowser : "";
  const colorMode = typeof settings.browserColorMode === "string" ? settings.browserColorMode : "app";
  const appearance = colorMode === "app" ? (typeof settings.themeMode === "string" ? settings.themeMode : "dark") : colorMode;
  return [
    { label: "Trusted apps:", key: JSON.stringify(bundleIds), send: (client) => client.setTrustedApps(bundleIds) },
    { label: "Sites opened outside:", key: JSON.stringify(sites), send: (client) => client.setExternalSites(sites) },
    { label: "External browser:", key: external, send: (client) => client.setExternal(external) },
    { label: "Browser appearance:", key: appearance, send: (client) => client.setAppearance(appearance) },
  ];
}

export function startBrowserSettingsSync(deps: BrowserSettingsSyncDeps): () => void {
  const log = deps.log ?? console.error;
  const sent = new Map<string, string>();
  const sync = () => {
    if (!deps.running()) return;
    for (const { label, key, send } of browserSettingsToSend(deps.settings())) {
      if (sent.get(label) === key) continue;
      sent.set(label, key);
      send(deps.client).catch((error: unknown) => {
        // Sent again on the next change, even to the same value.
        if (sent.get(label) === key) sent.delete(label);
        log(label, error);
      });
    }
  };
  const stop = deps.subscribe(sync);
  sync();
  return stop;
}
