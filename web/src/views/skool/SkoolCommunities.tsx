// The added Skool communities as a choice of where to post, and the field
// that adds one; shared by Settings and the connect dialog. Names come from
// Skool and are shown only as text.
import { useState, useSyncExternalStore } from "react";
import type { SkoolCommunity } from "../../platform/native/skoolClient";
import type { SkoolConnectionStore, SkoolSettingsHost } from "../../stores/skool";

export const COMMUNITY_PLACEHOLDER = "https://www.skool.com/your-community";

export function useSkoolConnection(store: SkoolConnectionStore) {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.state,
  );
}

/** The communities in the app's settings, read defensively: the file may hold anything. */
export function skoolHost(settings: Readonly<Record<string, unknown>>, change: SkoolSettingsHost["change"]): SkoolSettingsHost {
  const listed = Array.isArray(settings.skoolCommunities) ? (settings.skoolCommunities as SkoolCommunity[]) : [];
  const communityId = typeof settings.skoolCommunityId === "string" ? settings.skoolCommunityId : null;
  return { communities: listed, communityId, change };
}

export function SkoolCommunityChoice({ label, store, host }: { label: string; store: SkoolConnectionStore; host: SkoolSettingsHost }) {
  return (
    <fieldset className="skool-communities">
      <legend>{label}</legend>
      {host.communities.length === 0 ? (
        <p className="settings-muted">No communities added yet.</p>
      ) : (
        host.communities.map((community) => (
          <div key={community.id} className="skool-community">
            <label>
              <input
                type="radio"
                name={`skool-community-${label}`}
                checked={community.id === host.communityId}
                onChange={() => store.selectCommunity(community.id, host)}
              />
              <span>{community.name || community.slug}</span>
            </label>
            <button type="button" className="dialog-button" aria-label={`Remove ${community.name || community.slug}`} onClick={() => store.removeCommunity(community.id, host)}>
              Remove
            </button>
          </div>
        ))
      )}
    </fieldset>
  );
}

export function SkoolAddCommunity({ store, host }: { store: SkoolConnectionStore; host: SkoolSettingsHost }) {
  const state = useSkoolConnection(store);
  const [typed, setTyped] = useState("");
  const add = async () => {
    if (await store.addCommunity(typed, host)) setTyped("");
  };
  const busy = state.busy !== null;
  return (
    <div className="skool-add-community">
      <label>
        <span>Skool community URL or name</span>
        <input
          type="text"
          aria-label="Skool community URL or name"
          placeholder={COMMUNITY_PLACEHOLDER}
          value={typed}
          disabled={busy}
          onChange={(event) => setTyped(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              void add();
            }
          }}
        />
      </label>
      <button type="button" className="dialog-button" disabled={busy || typed.trim() === ""} onClick={() => void add()}>
        Add
      </button>
      <p className="settings-muted" aria-live="polite">
        {store.busyText ?? "Paste a community's URL, or just its name."}
      </p>
    </div>
  );
}

export function SkoolError({ store }: { store: SkoolConnectionStore }) {
  const { error } = useSkoolConnection(store);
  return error ? (
    <p className="settings-error" role="alert">
      {error}
    </p>
  ) : null;
}
