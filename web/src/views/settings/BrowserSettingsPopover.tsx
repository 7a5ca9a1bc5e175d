// The browser's own settings, a dialog over the page: sites and apps that open
// outside, the outside browser, the websites' look and their stored data. Every
// change goes to the frame, which keeps it and tells the core.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { useDismiss } from "../../ui";
import type { TrustedApp } from "../../model/appState";
import { siteOfPage } from "../../model/browser/addresses";
import {
  browserSettingsPlacement,
  clearCacheLabel,
  outsideBrowserChoices,
  separateColorMode,
  withExternalSite,
  type PopoverPlacement,
  type Rect,
} from "../../model/browser/browserSettings";
import type { OutsideBrowser } from "../../platform/native/browserClient";
import { Section, SelectRow, SwitchRow } from "./controls";
import "./settings.css";

export interface BrowserSettingsServices {
  listExternal(): Promise<OutsideBrowser[]>;
  /** The cache's size as a short text; empty when it could not be measured. */
  cacheSize(): Promise<string>;
  clearCache(): Promise<unknown>;
  clearData(): Promise<unknown>;
}

export interface BrowserSettingsPopoverProps {
  settings: Readonly<Record<string, unknown>>;
  onChange(patch: Record<string, unknown>): void;
  /** The address the browser showed when the popover opened; empty for none. */
  pageUrl: string;
  services: BrowserSettingsServices;
  /** The browser view's rectangle in window pixels, or null when none is visible. */
  viewRect(): Rect | null;
  /** Opens the shown page in the outside browser. */
  openPageOutside(): void;
  onClose(): void;
  /** Waits before the cache is measured again (a timer unless a test swaps it). */
  wait?: (ms: number) => Promise<void>;
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : []);
const apps = (value: unknown): TrustedApp[] =>
  Array.isArray(value) ? value.filter((app): app is TrustedApp => typeof app === "object" && app !== null && typeof (app as TrustedApp).bundleId === "string") : [];
const timer = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

const SWITCHES: readonly { key: string; label: string; fallback: boolean; description?: string }[] = [
  { key: "showBrowserButton", label: "Show Browser in top bar", fallback: true, description: "Resources still open in the Browser when it's hidden." },
  { key: "showBrowserIcon", label: "Show Browser icon beside projects", fallback: true },
  { key: "showBrowserCorner", label: "Show Browser button at bottom right", fallback: false },
  { key: "browserControlsAtTop", label: "Address bar at the top", fallback: false, description: "Shows the address bar at the top of the page instead of the bottom." },
  { key: "quickLinksAlwaysShown", label: "Always show Quick Links", fallback: false, description: "Next to the globe buttons instead of on hover." },
];

function placementStyle(placement: PopoverPlacement | null): CSSProperties {
  if (!placement) return { visibility: "hidden" };
  const { width, maxHeight, ...edges } = placement;
  return { position: "fixed", width, maxHeight, ...edges };
}

export function BrowserSettingsPopover(props: BrowserSettingsPopoverProps) {
  const { settings, onChange, services } = props;
  const wait = props.wait ?? timer;
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], props.onClose);
  const controlsAtTop = settings.browserControlsAtTop === true;

  const [placement, setPlacement] = useState<PopoverPlacement | null>(null);
  const viewRect = useRef(props.viewRect);
  viewRect.current = props.viewRect;
  useLayoutEffect(() => {
    const place = () => setPlacement(browserSettingsPlacement(viewRect.current(), { width: window.innerWidth, height: window.innerHeight }, controlsAtTop));
    place();
    window.addEventListener("resize", place);
    return () => window.removeEventListener("resize", place);
  }, [controlsAtTop]);

  // Unknown until the core answers; a failed answer leaves it unknown.
  const [installed, setInstalled] = useState<OutsideBrowser[] | null>(null);
  const [cacheSize, setCacheSize] = useState<string | null>(null);
  const alive = useRef(true);
  const measure = useRef(() => {});
  measure.current = () => {
    services.cacheSize().then(
      (size) => alive.current && setCacheSize(size === "" ? null : size),
      () => undefined,
    );
  };
  useEffect(() => {
    alive.current = true;
    services.listExternal().then(
      (list) => alive.current && setInstalled(list),
      (error: unknown) => console.error("Outside browsers:", error),
    );
    measure.current();
    return () => void (alive.current = false);
  }, [services]);
  // The size shrinks once the core has cleared; a failed clearing shows no error.
  const clear = (run: () => Promise<unknown>, after: number) => {
    run().then(
      () => wait(after).then(() => alive.current && measure.current()),
      () => undefined,
    );
  };

  const site = props.pageUrl === "" ? null : siteOfPage(props.pageUrl);
  const sites = texts(settings.browserExternalSites);
  const saved = typeof settings.externalBrowser === "string" ? settings.externalBrowser : "";
  const trusted = apps(settings.trustedApps);
  const colorMode = typeof settings.browserColorMode === "string" ? settings.browserColorMode : "app";
  const separate = colorMode !== "app";

  return (
    <div ref={root} role="dialog" aria-label="Browser settings" className="browser-settings-popover" style={placementStyle(placement)}>
      <Section title="Open outside Velmar">
        {site ? (
          <SwitchRow
            label={`Always open ${site} outside Velmar`}
            description="For websites that don't work here, like some banks. Links to it open in your other browser."
            checked={sites.includes(site)}
            onChange={(on) => {
              onChange({ browserExternalSites: withExternalSite(sites, site, on) });
              if (on) props.openPageOutside();
            }}
          />
        ) : null}
        {sites.length > 0 ? (
          <ul className="browser-settings-list" aria-label="Websites opened outside Velmar">
            {sites.map((listed) => (
              <li key={listed} title={`${listed} and its subdomains`}>
                <span>{listed}</span>
                <button type="button" className="dialog-button" onClick={() => onChange({ browserExternalSites: withExternalSite(sites, listed, false) })}>
                  Open {listed} in Velmar again
                </button>
              </li>
            ))}
          </ul>
        ) : site ? null : (
          <p className="settings-row-description">No websites yet.</p>
        )}
        <SelectRow label="Browser outside Velmar" value={saved} options={outsideBrowserChoices(installed, saved)} onChange={(id) => onChange({ externalBrowser: id })} />
        <SelectRow
          label="Open website resources in"
          value={settings.websiteResourceTarget === "system" ? "system" : "browser"}
          options={[
            { value: "browser", label: "Velmar Browser" },
            { value: "system", label: "Browser outside Velmar" },
          ]}
          onChange={(target) => onChange({ websiteResourceTarget: target })}
        />
      </Section>
      <Section title="Apps websites can open">
        <p className="settings-row-description">When a website opens another app (like Open Claude after signing in), Velmar asks first. Always Open adds the app here.</p>
        {trusted.length === 0 ? (
          <p className="settings-row-description">None: every app asks first.</p>
        ) : (
          <ul className="browser-settings-list" aria-label="Apps websites can open">
            {trusted.map((app) => (
              <li key={app.bundleId} title={app.bundleId}>
                <span>{app.name}</span>
                <button type="button" className="dialog-button" onClick={() => onChange({ trustedApps: trusted.filter((other) => other.bundleId !== app.bundleId) })}>
                  Ask before opening {app.name}
                </button>
              </li>
            ))}
          </ul>
        )}
      </Section>
      <Section title="Appearance">
        <SwitchRow
          label="Separate color mode for websites"
          description="Websites use their own dark, light, or system setting."
          checked={separate}
          onChange={(on) => onChange({ browserColorMode: separateColorMode(on, settings.themeMode) })}
        />
        {separate ? (
          <div className="browser-settings-modes" role="group" aria-label="Website color mode">
            {(["dark", "light", "system"] as const).map((mode) => (
              <button key={mode} type="button" className="dialog-button" aria-pressed={colorMode === mode} onClick={() => onChange({ browserColorMode: mode })}>
                {mode === "dark" ? "Dark" : mode === "light" ? "Light" : "System"}
              </button>
            ))}
          </div>
        ) : null}
        {SWITCHES.map((row) => (
          <SwitchRow
            key={row.key}
            label={row.label}
            description={row.description}
            checked={typeof settings[row.key] === "boolean" ? (settings[row.key] as boolean) : row.fallback}
            onChange={(on) => onChange({ [row.key]: on })}
          />
        ))}
      </Section>
      <Section title="Website data">
        <div className="browser-settings-data">
          <button type="button" className="dialog-button" onClick={() => clear(services.clearCache, 1000)}>
            {clearCacheLabel(cacheSize)}
          </button>
          <button type="button" className="dialog-button" title="Signs you out of every website" onClick={() => clear(services.clearData, 2000)}>
            Clear browsing data…
          </button>
        </div>
      </Section>
    </div>
  );
}
