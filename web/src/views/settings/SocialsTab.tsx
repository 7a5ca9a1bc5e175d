// The Socials tab: the Zernio key the core keeps in the keyring (the page
// only ever sees its last four characters), the connection test and the
// settings of posting and syncing.
import { useEffect, useState, useSyncExternalStore } from "react";
import { accountLabel, needsReconnect, profileLabel } from "../../model/socials/accounts";
import { socialPlatformName } from "../../model/documents/socialPlatforms";
import type { SocialsSettingsStore } from "../../stores/socials";
import { Row, Section, SelectRow, SwitchRow } from "./controls";

const KEY_PREFIX = "sk_";
export const ZERNIO_WEBSITE = "https://zernio.com";
const ZERNIO_ACCOUNTS = `${ZERNIO_WEBSITE}/dashboard/accounts`;
const DEFAULT_TIME = "09:00";
const ALL_PROFILES = "";
const SYNC_CHOICES: readonly { value: number; label: string }[] = [
  { value: 1, label: "1 minute" },
  { value: 5, label: "5 minutes" },
  { value: 15, label: "15 minutes" },
  { value: 60, label: "1 hour" },
];

export interface SocialsTabProps {
  active: boolean;
  store: SocialsSettingsStore;
  settings: Readonly<Record<string, unknown>>;
  onChange(patch: Record<string, unknown>): void;
  openUrl(url: string): Promise<unknown>;
}

export function SocialsTab({ active, store, settings, onChange, openUrl }: SocialsTabProps) {
  const state = useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.state,
  );
  const [typed, setTyped] = useState("");
  useEffect(() => {
    if (active) void store.refresh();
    else setTyped("");
  }, [active, store]);
  // Once stored, the key lives only in the core: the field lets go of it.
  const stored = state.key?.present === true;
  useEffect(() => {
    if (stored) setTyped("");
  }, [stored]);

  const profileId = typeof settings.socialsProfileId === "string" && settings.socialsProfileId !== "" ? settings.socialsProfileId : null;
  const host = { profileId, change: onChange };
  const busy = state.busy !== null;
  const key = state.key;
  const link = (label: string, url: string) => (
    <button type="button" className="dialog-button" onClick={() => void openUrl(url)}>
      {label}
    </button>
  );

  return (
    <Section title="Socials">
      {key === null ? null : !key.present ? (
        <Row label="Zernio API key" description="Create one in Zernio under Settings ▸ API Keys. It is shown once.">
            <input
              type="password"
              aria-label="Zernio API key"
              placeholder={`${KEY_PREFIX}…`}
              value={typed}
              disabled={busy}
              autoComplete="off"
              onChange={(event) => setTyped(event.target.value)}
            />
            <button
              type="button"
              className="dialog-button"
              disabled={busy || typed.trim() === ""}
              onClick={() => void store.connect(typed, host)}
            >
              {state.busy === "connecting" ? "Connecting…" : "Connect"}
            </button>
            {link("Open Zernio", ZERNIO_WEBSITE)}
          </Row>
      ) : (
        <>
          <Row label="Zernio">
            <span className="settings-status socials-key-status">{`Connected · ${KEY_PREFIX}…${key.lastFour}`}</span>
            <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.disconnect(host)}>
              Disconnect
            </button>
          </Row>
          <SwitchRow label="Enable the Socials panel and workspace" checked={settings.socialsEnabled === true} onChange={(next) => onChange({ socialsEnabled: next })} />
          <p className="settings-muted">To post: open a Markdown file, choose Socials in the right panel, select your accounts, then choose Post now.</p>
          <Row label="Connection">
            <span className="settings-status socials-connection" aria-live="polite">
              {state.busy === "testing" ? "Testing…" : (state.connection ?? "Not checked yet")}
            </span>
            <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.testConnection(host)}>
              Test connection
            </button>
          </Row>
          {state.accounts.length > 0 ? (
            <ul className="socials-accounts" aria-label="Connected accounts">
              {state.accounts.map((account) => (
                <li key={account._id}>{`${socialPlatformName(account.platform)} · ${accountLabel(account)}${needsReconnect(account) ? " · reconnect" : ""}`}</li>
              ))}
            </ul>
          ) : null}
          <p className="settings-muted">Facebook shows here after a Facebook Page — not a personal profile — is connected and selected in Zernio. Return here and choose Test connection.</p>
          {link("Manage connected accounts in Zernio", ZERNIO_ACCOUNTS)}
          {state.profiles.length > 1 ? (
            <SelectRow
              label="Profile"
              value={profileId ?? ALL_PROFILES}
              options={[{ value: ALL_PROFILES, label: "All profiles" }, ...state.profiles.map((p) => ({ value: p._id, label: profileLabel(p) }))]}
              onChange={(value) => onChange({ socialsProfileId: value === ALL_PROFILES ? null : value })}
            />
          ) : null}
          <Row label="Default post time">
            <input
              type="time"
              aria-label="Default post time"
              value={typeof settings.socialsDefaultTime === "string" ? settings.socialsDefaultTime : DEFAULT_TIME}
              onChange={(event) => onChange({ socialsDefaultTime: event.target.value === "" ? DEFAULT_TIME : event.target.value })}
            />
          </Row>
          <SwitchRow label="X Premium (25,000-character posts)" checked={settings.socialsXPremium === true} onChange={(next) => onChange({ socialsXPremium: next })} />
          <SelectRow
            label="Sync every"
            description="Zernio publishes on schedule whether or not Velmar is running. Syncing only pulls the resulting status back into your files."
            value={typeof settings.socialsSyncMinutes === "number" ? settings.socialsSyncMinutes : 5}
            options={syncOptions(settings.socialsSyncMinutes)}
            onChange={(value) => onChange({ socialsSyncMinutes: value })}
          />
        </>
      )}
      {state.error ? (
        <p className="settings-error" role="alert">
          {state.error}
        </p>
      ) : null}
    </Section>
  );
}

// A stored interval outside the four choices (the file allows 1 to 120) still shows as itself.
function syncOptions(stored: unknown): readonly { value: number; label: string }[] {
  if (typeof stored !== "number" || SYNC_CHOICES.some((choice) => choice.value === stored)) return SYNC_CHOICES;
  return [...SYNC_CHOICES, { value: stored, label: `${stored} minutes` }].sort((a, b) => a.value - b.value);
}
