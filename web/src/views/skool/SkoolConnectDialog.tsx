// "Connect Skool community": the sign-in through Skool's own page, then
// where to post. The frame opens it from the menu and the Socials panel and
// closes it when Skool posting is switched off.
import { useEffect } from "react";
import { platformWords } from "../../platform/platformWords";
import { DialogOverlay } from "../../ui";
import type { SkoolConnectionStore, SkoolSettingsHost } from "../../stores/skool";
import { SkoolAddCommunity, SkoolCommunityChoice, SkoolError, useSkoolConnection } from "./SkoolCommunities";

// The Skool account's password is named as such: on this desktop "your
// password" is the user's own login password.
const SIGN_IN_NOTE = "Velmar opens Skool's own sign-in page in a separate window. Your Skool password is typed into Skool, never into Velmar.";
const SESSION_NOTE =
  `The session is stored in the ${platformWords.keyring} and used only to post what you ask it to post. Skool has no public API, so Velmar uses Skool's private interface. ` +
  "Skool's policy prohibits bots and automation; using this connection may put the connected account at risk. Velmar only posts when you explicitly confirm.";

export interface SkoolConnectDialogProps {
  store: SkoolConnectionStore;
  host: SkoolSettingsHost;
  onClose(): void;
}

export function SkoolConnectDialog({ store, host, onClose }: SkoolConnectDialogProps) {
  const state = useSkoolConnection(store);
  useEffect(() => {
    void store.refresh();
  }, [store]);
  const session = state.session;
  const connecting = state.busy === "connecting";
  return (
    <DialogOverlay className="skool-connect-dialog" aria-label="Connect Skool community" onRequestClose={onClose}>
      <h2 className="dialog-title">Connect Skool community</h2>
      {session?.present ? (
        <>
          <div className="skool-signed-in">
            <span>{session.userName !== "" ? `Signed in as ${session.userName}` : "Signed in"}</span>
            <button type="button" className="dialog-button" disabled={state.busy !== null} onClick={() => void store.disconnect()}>
              Disconnect
            </button>
          </div>
          <SkoolCommunityChoice label="Post to" store={store} host={host} />
          <SkoolAddCommunity store={store} host={host} />
          <p className="settings-muted">You can only post where your Skool account already has permission to post.</p>
          <SkoolError store={store} />
          <div className="dialog-actions">
            <button type="button" className="dialog-button primary" onClick={onClose}>
              Done
            </button>
          </div>
        </>
      ) : (
        <>
          <p>{SIGN_IN_NOTE}</p>
          <p className="settings-muted">{SESSION_NOTE}</p>
          {connecting ? <p aria-live="polite">Waiting for you to finish signing in…</p> : null}
          <SkoolError store={store} />
          <div className="dialog-actions">
            <button type="button" className="dialog-button" onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="dialog-button primary" disabled={connecting || session === null} onClick={() => void store.connect()}>
              {connecting ? "Waiting…" : "Log in to Skool"}
            </button>
          </div>
        </>
      )}
    </DialogOverlay>
  );
}
