// The composer's Skool half: where the open document goes (community and
// category), the YouTube video it embeds, the confirmation that shows the
// post as Skool will get it, and the outcome. Everything Skool or YouTube
// sends is shown as text.
import { useState, useSyncExternalStore } from "react";
import type { Resource } from "../../model/documents/types";
import type { MediaChoice } from "../../model/socials/media";
import { buildSkoolPost, NO_CATEGORY } from "../../model/skool/post";
import { typedVideoId, videoThumbnail } from "../../model/skool/youtube";
import type { SkoolTransport, SkoolUploadProgress } from "../../platform/native/skoolClient";
import type { SkoolConnectionStore, SkoolPoster, SkoolSettingsPatch } from "../../stores/skool";
import { DialogOverlay } from "../../ui";
import { skoolHost, useSkoolConnection } from "./SkoolCommunities";
import { useChannelVideos, useSkoolCategories } from "./useSkoolFeeds";

export interface SkoolSectionFile {
  path: string;
  name: string;
  body: string;
  resources: readonly Resource[];
  media: MediaChoice;
}

export interface SkoolSectionProps {
  store: SkoolConnectionStore;
  poster: SkoolPoster;
  transport: Pick<SkoolTransport, "request" | "youtubeVideos">;
  settings: Readonly<Record<string, unknown>>;
  onChange(patch: SkoolSettingsPatch): void;
  file: SkoolSectionFile;
  /** Opens "Connect Skool community". */
  onConnect(): void;
  openUrl(url: string): void;
  newId(): string;
}

interface AttachedVideo {
  url: string;
  title: string;
  thumbnail: string;
}

type Outcome = { kind: "posted"; title: string; address: string | null } | { kind: "failed"; message: string } | null;

const resourceUrls = (resources: readonly Resource[]) => resources.filter((r) => !r.deleted).map((r) => r.url.trim()).filter((url) => url !== "");

export function SkoolSection({ store, poster, transport, settings, onChange, file, onConnect, openUrl, newId }: SkoolSectionProps) {
  const connection = useSkoolConnection(store);
  const postingFile = useSyncExternalStore(
    (listener) => poster.subscribe(listener),
    () => poster.postingFile,
  );
  const host = skoolHost(settings, onChange);
  const community = host.communities.find((c) => c.id === host.communityId) ?? null;
  const categories = useSkoolCategories(transport, connection.session?.present ? (community?.id ?? null) : null);
  const [chosenLabel, setChosenLabel] = useState<string | null>(null);
  // The only category is preselected; otherwise none until the user picks one.
  const stillListed = chosenLabel === NO_CATEGORY || categories.items.some((c) => c.id === chosenLabel);
  const labelId = chosenLabel !== null && stillListed ? chosenLabel : categories.items.length === 1 ? categories.items[0]!.id : NO_CATEGORY;
  const [video, setVideo] = useState<AttachedVideo | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [progress, setProgress] = useState<SkoolUploadProgress | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);

  if (!connection.session?.present || host.communities.length === 0 || !community) {
    const signedIn = connection.session?.present === true && host.communities.length > 0;
    return (
      <section className="socials-skool" aria-label="Skool">
        <h3>Skool</h3>
        <p className="settings-muted">
          {signedIn ? "No community chosen." : "No Skool community connected."}{" "}
          <button type="button" className="dialog-button" onClick={onConnect}>
            {signedIn ? "Choose a community" : "Connect one"}
          </button>
        </p>
      </section>
    );
  }

  const input = { body: file.body, fileName: file.name, groupId: community.id, labelId, media: file.media, attachmentFileIds: [], resourceUrls: resourceUrls(file.resources), videoUrl: video?.url };
  const otherFile = postingFile !== null && postingFile.path !== file.path;
  const category = categories.items.find((c) => c.id === labelId);

  const post = async () => {
    setConfirming(false);
    setOutcome(null);
    try {
      const result = await poster.post({ ...input, community, categoriesLoading: categories.loading, filePath: file.path, newId, onStatus: setStatus, onProgress: setProgress });
      setOutcome({ kind: "posted", ...result });
    } catch (error) {
      console.error("Skool post:", error);
      setOutcome({ kind: "failed", message: error instanceof Error && error.message !== "" ? error.message : "Skool request failed" });
    } finally {
      setStatus(null);
      setProgress(null);
    }
  };

  return (
    <section className="socials-skool" aria-label="Skool">
      <h3>Skool</h3>
      {host.communities.length > 1 ? (
        <label>
          <span>Skool community</span>
          <select aria-label="Skool community" value={community.id} onChange={(event) => store.selectCommunity(event.target.value, host)}>
            {host.communities.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name || c.slug}
              </option>
            ))}
          </select>
        </label>
      ) : (
        <p>{`Posting to ${community.name || community.slug}`}</p>
      )}
      {categories.loading ? (
        <p className="settings-muted">Loading categories…</p>
      ) : categories.items.length > 0 ? (
        <select aria-label="Skool category" value={labelId} onChange={(event) => setChosenLabel(event.target.value)}>
          <option value={NO_CATEGORY}>No category</option>
          {categories.items.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      ) : null}
      {categories.error ? <p className="settings-error">{categories.error}</p> : null}
      <SkoolVideo video={video} onVideo={setVideo} transport={transport} channel={typeof settings.skoolYouTubeChannel === "string" ? settings.skoolYouTubeChannel : null} onChannel={(channel) => store.setChannel(channel, host)} />
      <button type="button" className="dialog-button primary" disabled={connection.busy !== null || postingFile !== null || categories.loading} onClick={() => setConfirming(true)}>
        Post to Skool…
      </button>
      <p className="settings-muted">Posts immediately. Skool has no scheduling.</p>
      {otherFile ? <p aria-live="polite">{`Posting “${postingFile.name}” to Skool from another file…`}</p> : null}
      {status && !otherFile ? (
        <p aria-live="polite" className="skool-status">
          {status}
          {progress && progress.bytesTotal > 0 ? <progress max={progress.bytesTotal} value={progress.bytesSent} /> : null}
        </p>
      ) : null}
      {outcome?.kind === "posted" ? (
        <p className="skool-posted">
          {`Posted “${outcome.title}”.`}
          {outcome.address ? (
            <button type="button" className="dialog-button" onClick={() => openUrl(outcome.address!)}>
              Open in Skool
            </button>
          ) : null}
        </p>
      ) : null}
      {outcome?.kind === "failed" ? (
        <p className="settings-error" role="alert">
          {outcome.message}
        </p>
      ) : null}
      {confirming ? (
        <SkoolConfirm
          compiled={buildSkoolPost(input)}
          destination={`${community.name || community.slug}${category ? ` · ${category.name}` : ""}`}
          onCancel={() => setConfirming(false)}
          onPost={() => void post()}
        />
      ) : null}
    </section>
  );
}

function SkoolConfirm({ compiled, destination, onCancel, onPost }: { compiled: ReturnType<typeof buildSkoolPost>; destination: string; onCancel(): void; onPost(): void }) {
  const blocked = compiled.issues.some((issue) => issue.severity === "error");
  return (
    <DialogOverlay className="skool-confirm" aria-label="Post to Skool?" onRequestClose={onCancel}>
      <h2 className="dialog-title">Post to Skool?</h2>
      <p>{`This posts immediately to ${destination}`}</p>
      <p className="skool-confirm-title">{compiled.title || "(no title)"}</p>
      {compiled.video ? <p className="settings-muted">Embeds a video player. The link itself is not shown in the post.</p> : null}
      <pre className="skool-confirm-text">{compiled.content || "(no text)"}</pre>
      {compiled.issues.length > 0 ? (
        <ul className="skool-issues">
          {compiled.issues.map((issue) => (
            <li key={issue.message} className={issue.severity === "error" ? "settings-error" : "settings-muted"}>
              {issue.message}
            </li>
          ))}
        </ul>
      ) : null}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="dialog-button primary" disabled={blocked} onClick={onPost}>
          Post to Skool
        </button>
      </div>
    </DialogOverlay>
  );
}

function SkoolVideo(props: {
  video: AttachedVideo | null;
  onVideo(video: AttachedVideo | null): void;
  transport: Pick<SkoolTransport, "youtubeVideos">;
  channel: string | null;
  onChannel(channel: string): void;
}) {
  const { video, onVideo, channel } = props;
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState("");
  const [typedChannel, setTypedChannel] = useState("");
  const feed = useChannelVideos(props.transport, open ? channel : null);

  if (video) {
    return (
      <div className="skool-video">
        <img src={video.thumbnail} alt="" width={120} />
        <span>{video.title}</span>
        <span className="settings-muted">Embedded as a player</span>
        <button type="button" className="dialog-button" onClick={() => onVideo(null)}>
          Remove
        </button>
      </div>
    );
  }
  if (!open) {
    return (
      <button type="button" className="dialog-button" onClick={() => setOpen(true)}>
        Add a YouTube video
      </button>
    );
  }
  const attach = () => {
    const id = typedVideoId(typed);
    if (id === null) return;
    onVideo({ url: typed.trim(), title: typed.trim(), thumbnail: videoThumbnail(id) });
    setOpen(false);
    setTyped("");
  };
  return (
    <div className="skool-video-picker">
      <input
        type="url"
        aria-label="YouTube video URL"
        value={typed}
        onChange={(event) => setTyped(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            attach();
          } else if (event.key === "Escape") {
            event.stopPropagation();
            setOpen(false);
          }
        }}
      />
      <button type="button" className="dialog-button" disabled={typedVideoId(typed) === null} onClick={attach}>
        Done
      </button>
      <p className="settings-muted">Embedded as a player, not as a link.</p>
      {channel ? (
        feed.loading ? (
          <p className="settings-muted">Loading videos…</p>
        ) : feed.error ? (
          <p className="settings-error">{feed.error}</p>
        ) : (
          <ul className="skool-channel-videos" aria-label="Recent uploads">
            {feed.items.map((item) => (
              <li key={item.videoId}>
                <button
                  type="button"
                  className="dialog-button"
                  onClick={() => {
                    onVideo({ url: item.url, title: item.title, thumbnail: item.thumbnail });
                    setOpen(false);
                  }}
                >
                  <img src={item.thumbnail} alt="" width={96} />
                  <span>{item.title}</span>
                </button>
              </li>
            ))}
          </ul>
        )
      ) : (
        <>
          <p>Or pick from your channel's recent uploads:</p>
          <input type="url" aria-label="YouTube channel URL" value={typedChannel} onChange={(event) => setTypedChannel(event.target.value)} />
          <p className="settings-muted">Asked once, then remembered.</p>
          <button type="button" className="dialog-button" disabled={typedChannel.trim() === ""} onClick={() => props.onChannel(typedChannel)}>
            Load videos
          </button>
        </>
      )}
    </div>
  );
}
