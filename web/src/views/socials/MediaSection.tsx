// The composer's media: previews of what the post carries and the choice of
// video and thumbnail. Remote media show only from https addresses; local
// files only once the core has admitted their path for showing.
import { useEffect, useRef, useState, type MouseEvent } from "react";
import type { Resource } from "../../model/documents/types";
import type { MediaCandidate, MediaChoice } from "../../model/socials/media";
import { platformWords } from "../../platform/platformWords";
import { ContextMenu, MenuItem } from "../../ui";

const SHOWN_IMAGES = 4;

export interface MediaSectionProps {
  media: MediaChoice;
  disabled: boolean;
  /** The address the page may show for a local file. */
  previewOf(path: string): Promise<string>;
  onChoose(patch: { videoResourceId?: string; thumbnailResourceId?: string }): void;
  /** Shows a local media file in the file manager, offered on its preview's right-click. */
  onShowInFileManager?(resource: Resource): void;
}

/** Where each candidate can be shown: an address, null when it cannot, absent while asked. */
function usePreviews(candidates: readonly MediaCandidate[], previewOf: (path: string) => Promise<string>): Map<string, string | null> {
  // Asked again only when the set of resources changes, not on every render.
  const key = candidates.map((c) => `${c.resource.id}\n${c.resource.url}`).join("\n\n");
  const latest = useRef(candidates);
  latest.current = candidates;
  const [shown, setShown] = useState(new Map<string, string | null>());
  useEffect(() => {
    let live = true;
    setShown(new Map());
    for (const candidate of latest.current) {
      const { id, url } = candidate.resource;
      const found = candidate.origin === "remote" ? Promise.resolve(/^https:\/\//i.test(url) ? url : null) : previewOf(url).catch(() => null);
      void found.then((address) => live && setShown((before) => new Map(before).set(id, address)));
    }
    return () => {
      live = false;
    };
  }, [key, previewOf]);
  return shown;
}

function Image({ candidate, address, fallback }: { candidate: MediaCandidate; address: string | null | undefined; fallback: string }) {
  const [broken, setBroken] = useState(false);
  if (address === null || broken) return <span className="socials-media-missing">{fallback}</span>;
  if (address === undefined) return <span className="socials-media-missing" aria-busy="true" />;
  return <img className="socials-media-image" data-resource-id={candidate.resource.id} src={address} alt={candidate.resource.title} onError={() => setBroken(true)} />;
}

function Select(props: { label: string; candidates: MediaCandidate[]; chosen: MediaCandidate | undefined; none: string; disabled: boolean; onChoose(id: string): void }) {
  if (props.candidates.length < 2) return <span>{props.chosen?.resource.title ?? props.none}</span>;
  return (
    <select aria-label={props.label} value={props.chosen?.resource.id ?? ""} disabled={props.disabled} onChange={(event) => props.onChoose(event.target.value)}>
      {props.candidates.map((candidate) => (
        <option key={candidate.resource.id} value={candidate.resource.id}>
          {candidate.resource.title}
        </option>
      ))}
    </select>
  );
}

export function MediaSection({ media, disabled, previewOf, onChoose, onShowInFileManager }: MediaSectionProps) {
  const [menu, setMenu] = useState<{ x: number; y: number; resource: Resource } | null>(null);
  // Only files on this machine can be shown in the file manager.
  const menuFor = (event: MouseEvent) => {
    if (!onShowInFileManager) return;
    const id = (event.target as Element).closest("[data-resource-id]")?.getAttribute("data-resource-id");
    const candidate = [media.video, media.thumbnail, ...media.images].find((c) => c?.resource.id === id);
    if (candidate?.origin !== "local") return;
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, resource: candidate.resource });
  };
  const { video, thumbnail, images } = media;
  const previews = usePreviews([video, thumbnail, ...images.slice(0, SHOWN_IMAGES)].filter((c): c is MediaCandidate => c !== undefined), previewOf);
  const [videoBroken, setVideoBroken] = useState(false);
  const summary = video ? "Video + cover" : images.length > 0 ? `${images.length} image${images.length === 1 ? "" : "s"}` : "None";
  const videoAddress = video ? previews.get(video.resource.id) : undefined;
  return (
    <section aria-label="Media" className="socials-media">
      <h3>
        Media <span className="socials-panel-note">{summary}</span>
      </h3>
      <div className="socials-media-previews" onContextMenu={menuFor}>
        {video ? (
          <>
            {videoAddress === undefined ? (
              <span className="socials-media-missing">Loading video…</span>
            ) : videoAddress === null || videoBroken ? (
              <span className="socials-media-missing">Video preview unavailable</span>
            ) : (
              <video className="socials-media-video" data-resource-id={video.resource.id} controls src={videoAddress} poster={thumbnail ? (previews.get(thumbnail.resource.id) ?? undefined) : undefined} onError={() => setVideoBroken(true)} />
            )}
            {thumbnail ? (
              <figure>
                <Image candidate={thumbnail} address={previews.get(thumbnail.resource.id)} fallback="Image preview unavailable" />
                <figcaption>Thumbnail</figcaption>
              </figure>
            ) : (
              <span className="socials-panel-note">No thumbnail</span>
            )}
          </>
        ) : images.length > 0 ? (
          <>
            {images.slice(0, SHOWN_IMAGES).map((candidate) => (
              <Image key={candidate.resource.id} candidate={candidate} address={previews.get(candidate.resource.id)} fallback="Image preview unavailable" />
            ))}
            {images.length > SHOWN_IMAGES ? <span className="socials-media-more">{`+${images.length - SHOWN_IMAGES}`}</span> : null}
          </>
        ) : (
          <p className="socials-panel-note">Add media to Resources to preview it here.</p>
        )}
      </div>
      <div className="socials-media-row">
        <span>Video</span>
        <Select label="Video" candidates={media.videos} chosen={video} none="No video in Resources" disabled={disabled} onChoose={(id) => onChoose({ videoResourceId: id })} />
      </div>
      <div className="socials-media-row">
        <span>Thumbnail</span>
        {video ? (
          <Select label="Thumbnail" candidates={media.allImages} chosen={thumbnail} none="No image in Resources" disabled={disabled} onChoose={(id) => onChoose({ thumbnailResourceId: id })} />
        ) : (
          <span>Images post directly — no thumbnail</span>
        )}
      </div>
      {menu && onShowInFileManager ? (
        <ContextMenu x={menu.x} y={menu.y} label="Media" onClose={() => setMenu(null)}>
          <MenuItem onSelect={() => (setMenu(null), onShowInFileManager(menu.resource))}>{`Show in ${platformWords.fileManager}`}</MenuItem>
        </ContextMenu>
      ) : null}
      {!video && images.length > 0 ? <p className="socials-panel-note">{`${images.length} image${images.length === 1 ? "" : "s"} will be posted directly.`}</p> : null}
    </section>
  );
}
