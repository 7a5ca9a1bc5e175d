// The Skool tab: the session the core keeps (the page only learns its user
// name), the communities to post to and the YouTube channel whose uploads
// the composer offers.
import { useEffect, useState } from "react";
import { SKOOL_WEBSITE } from "../../model/skool/post";
import type { SkoolConnectionStore } from "../../stores/skool";
import { SkoolAddCommunity, SkoolCommunityChoice, SkoolError, skoolHost, useSkoolConnection } from "../skool";
import { Row, Section } from "./controls";

const CHANNEL_PLACEHOLDER = "https://www.youtube.com/@yourchannel";

export interface SkoolTabProps {
  active: boolean;
  store: SkoolConnectionStore;
  settings: Readonly<Record<string, unknown>>;
  onChange(patch: Record<string, unknown>): void;
  openUrl(url: string): Promise<unknown>;
}

export function SkoolTab({ active, store, settings, onChange, openUrl }: SkoolTabProps) {
  const state = useSkoolConnection(store);
  useEffect(() => {
    if (active) void store.refresh();
  }, [active, store]);
  const host = skoolHost(settings, onChange);
  const stored = typeof settings.skoolYouTubeChannel === "string" ? settings.skoolYouTubeChannel : "";
  const [channel, setChannel] = useState(stored);
  useEffect(() => setChannel(stored), [stored]);

  if (settings.skoolEnabled !== true) {
    return (
      <Section title="Skool">
        <p className="settings-muted">Skool posting is off. Turn it on in the Velmar menu.</p>
      </Section>
    );
  }
  const session = state.session;
  return (
    <Section title="Skool">
      {session === null ? null : !session.present ? (
        <>
          <p>Post the open note straight to a Skool community. Velmar opens Skool's own sign-in page in a separate window; your Skool password never passes through Velmar.</p>
          <p className="settings-muted">
            Skool has no public API and its policy prohibits bots and automation. This private connection may put the connected account at risk; Velmar only posts after you explicitly confirm.
          </p>
          <Row label="Skool">
            <span className="settings-status skool-session" aria-live="polite">
              {state.busy === "connecting" ? "Waiting for sign-in…" : "Not connected"}
            </span>
            <button type="button" className="dialog-button" disabled={state.busy === "connecting"} onClick={() => void store.connect()}>
              Connect
            </button>
            <button type="button" className="dialog-button" onClick={() => void openUrl(SKOOL_WEBSITE)}>
              Open Skool
            </button>
          </Row>
        </>
      ) : (
        <>
          <Row label="Skool">
            <span className="settings-status skool-session">{session.userName !== "" ? `Connected · ${session.userName}` : "Connected"}</span>
            <button type="button" className="dialog-button" disabled={state.busy !== null} onClick={() => void store.disconnect()}>
              Disconnect
            </button>
          </Row>
          <SkoolCommunityChoice label="Communities" store={store} host={host} />
          <SkoolAddCommunity store={store} host={host} />
          <Row
            label="YouTube channel"
            description="Lets the YouTube button list your recent uploads to pick from. Public channels only, read fresh each time — nothing is stored but the address."
          >
            <input
              type="text"
              aria-label="YouTube channel"
              placeholder={CHANNEL_PLACEHOLDER}
              value={channel}
              onChange={(event) => setChannel(event.target.value)}
              onBlur={() => store.setChannel(channel, host)}
            />
          </Row>
          <p className="settings-muted">
            To post: open a Markdown file, choose Socials in the right panel, then Post to Skool. Posts go out immediately — Skool has no scheduling, so Velmar does not pretend to offer any.
          </p>
        </>
      )}
      <SkoolError store={store} />
    </Section>
  );
}
