// The icon on a resource tile.
import { AppWindow, Contact, File, Folder, Ghost, Globe, Music } from "lucide-react";
import { useEffect, useState } from "react";
import type { ResourceItem } from "../../model/resources/itemTypes";
import { loadAppIcon } from "../../stores/appIcons/appIcons";
import { iconCache } from "../../stores/appIcons/iconCache";

export const AUDIO_EXTENSIONS = new Set([
  "mp3", "wav", "m4a", "aac", "aif", "aiff", "aifc", "flac", "ogg", "oga", "opus", "caf", "wma", "alac", "m4b", "amr", "mid", "midi",
]);

export function isAudioPath(path: string): boolean {
  const name = path.split("/").pop() ?? "";
  const dot = name.lastIndexOf(".");
  return dot > 0 && AUDIO_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

const faviconService = (origin: string) => `https://www.google.com/s2/favicons?sz=32&domain_url=${encodeURIComponent(origin)}`;

/** Website icon addresses to try in order: the declared one, the site's own, then the public service. */
export function websiteIconCandidates(resource: Pick<ResourceItem, "url" | "iconDataUrl">): string[] {
  const declared = typeof resource.iconDataUrl === "string" && resource.iconDataUrl ? [resource.iconDataUrl] : [];
  let origin: string;
  try {
    const url = new URL(resource.url);
    if (url.protocol !== "http:" && url.protocol !== "https:") return declared;
    origin = url.origin;
  } catch {
    return declared;
  }
  return [...declared, `${origin}/favicon.ico`, `${origin}/favicon.svg`, faviconService(origin)];
}

const ICON_SIZE = 16;

function WebsiteIcon({ resource }: { resource: ResourceItem }) {
  const candidates = websiteIconCandidates(resource);
  const [index, setIndex] = useState(0);
  const [loaded, setLoaded] = useState(false);
  useEffect(() => {
    setIndex(0);
    setLoaded(false);
  }, [resource.url, resource.iconDataUrl]);
  const candidate = candidates[index];
  return (
    <>
      {!loaded && <Globe size={ICON_SIZE} aria-hidden="true" />}
      {candidate && (
        <img
          className="resource-icon__image"
          src={candidate}
          alt=""
          width={ICON_SIZE}
          height={ICON_SIZE}
          hidden={!loaded}
          onLoad={() => setLoaded(true)}
          onError={() => setIndex((current) => current + 1)}
        />
      )}
    </>
  );
}

function ApplicationIcon({ path }: { path: string }) {
  const [icon, setIcon] = useState<string | undefined>(() => iconCache.cachedIcon(path));
  useEffect(() => {
    let live = true;
    setIcon(iconCache.cachedIcon(path));
    if (!iconCache.cachedIcon(path)) {
      void loadAppIcon(path).then((dataUrl) => {
        if (live && dataUrl) setIcon(dataUrl);
      });
    }
    return () => {
      live = false;
    };
  }, [path]);
  return icon ? <img className="resource-icon__image" src={icon} alt="" width={ICON_SIZE} height={ICON_SIZE} /> : <AppWindow size={ICON_SIZE} aria-hidden="true" />;
}

export function ResourceIcon({ resource }: { resource: ResourceItem }) {
  let icon;
  if (resource.ghost) icon = <Ghost size={ICON_SIZE} aria-hidden="true" />;
  else if (resource.type === "website") icon = <WebsiteIcon resource={resource} />;
  else if (resource.type === "app") icon = <ApplicationIcon path={resource.url} />;
  else if (resource.type === "folder") icon = <Folder size={ICON_SIZE} aria-hidden="true" />;
  else if (resource.type === "contact") icon = <Contact size={ICON_SIZE} aria-hidden="true" />;
  else if (isAudioPath(resource.url)) icon = <Music size={ICON_SIZE} aria-hidden="true" />;
  else icon = <File size={ICON_SIZE} aria-hidden="true" />;
  return <span className={`resource-icon resource-icon--${resource.ghost ? "ghost" : resource.type}`}>{icon}</span>;
}
