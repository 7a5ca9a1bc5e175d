// A document made current by the user brings its auto-loading site into the
// browser as soon as the browser shows, once per activation. A document the
// browser itself brought up is not sent back to it.
import type { Resource } from "../../model/documents/types";
import { isWebAddress } from "../../model/browser/addresses";
import { isLookupResource } from "../../model/resources";

export interface AutoLoadOpeningDeps {
  /** Ready, with the document of the last session reopened. */
  running(): boolean;
  activeFile(): string | null;
  /** The document's resources once its data is loaded. */
  resourcesOf(path: string): readonly Resource[] | undefined;
  browserShown(): boolean;
  open(url: string): void;
  subscribe(listener: () => void): () => void;
}

export function firstAutoLoadSite(resources: readonly Resource[]): string | null {
  const site = resources.find((resource) => isLookupResource(resource) && resource.type === "website" && resource.autoLoad === true && isWebAddress(resource.url.trim()));
  return site ? site.url.trim() : null;
}

export function startAutoLoadOpening(deps: AutoLoadOpeningDeps): { followedBrowser(path: string): void; stop(): void } {
  let seen: string | null | undefined;
  let pending: string | null = null;
  let followed: string | null = null;
  const check = () => {
    if (!deps.running()) return;
    const active = deps.activeFile();
    if (seen === undefined) seen = active;
    if (active !== seen) {
      seen = active;
      pending = active !== null && active !== followed ? active : null;
      followed = null;
    }
    if (pending === null || pending !== active || !deps.browserShown()) return;
    const resources = deps.resourcesOf(pending);
    if (!resources) return;
    pending = null;
    const url = firstAutoLoadSite(resources);
    if (url !== null) deps.open(url);
  };
  const stop = deps.subscribe(check);
  check();
  return {
    followedBrowser: (path) => void (followed = path),
    stop,
  };
}
