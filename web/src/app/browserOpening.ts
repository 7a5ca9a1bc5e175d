// Opening addresses in the embedded browser from the workspace, and the
// quick links' changes as the frame records them.
import { createStateCell, type StateCell } from "../stores/activation/stateCell";
import type { QuickLink } from "../model/browser/quickLinks";
import { isWebAddress, mediaKindOf } from "../model/browser/addresses";
import type { Resource } from "../model/documents/types";
import type { BrowserRequest } from "../views/browser";

export const WEB_LINK_FAILED = "Couldn't open that web link.";

/** Whether a host is one of the sites always opened outside, or under one. */
export function opensOutside(url: string, sites: readonly string[]): boolean {
  const host = new URL(url).hostname.toLowerCase();
  return sites.some((site) => host === site || host.endsWith(`.${site}`));
}

/** The links with `dragged` moved before or after `target`; unchanged when either is missing or they are one. */
export function reorderQuickLinks(links: readonly QuickLink[], dragged: string, target: string, side: "before" | "after"): QuickLink[] {
  const moving = links.find((link) => link.id === dragged);
  if (!moving || dragged === target || !links.some((link) => link.id === target)) return [...links];
  const rest = links.filter((link) => link.id !== dragged);
  const at = rest.findIndex((link) => link.id === target) + (side === "after" ? 1 : 0);
  return [...rest.slice(0, at), moving, ...rest.slice(at)];
}

/**
 * Whether a resource opens in the embedded browser: a website with a web
 * address, or an image or video file, unless such resources are set to open
 * in the system's own applications.
 */
export function opensInBrowser(resource: Pick<Resource, "type" | "url">, websiteResourceTarget: unknown): boolean {
  if (websiteResourceTarget === "system") return false;
  if (resource.type === "website") return isWebAddress(resource.url.trim());
  return resource.type === "file" && mediaKindOf(resource.url) !== null;
}

export interface BrowserOpeningDeps {
  externalSites: () => readonly string[];
  openOutside: (url: string) => Promise<unknown>;
  showBrowser: () => void;
  showError: (message: string) => void;
  now?: () => number;
}

/** The frame's one way into the embedded browser: the last request the host is to carry out. */
export class BrowserOpening {
  readonly request: StateCell<BrowserRequest | null> = createStateCell<BrowserRequest | null>(null);

  constructor(private readonly deps: BrowserOpeningDeps) {}

  /** Shows the browser as it is, unless it is visible already. */
  show(): void {
    this.deps.showBrowser();
  }

  /** A local image or video shown in the browser's place; other files do not open here. */
  openMedia(path: string, title: string): void {
    const media = mediaKindOf(path);
    if (media === null) return;
    this.request.update(() => ({ kind: "media", path, media, title, nonce: (this.deps.now ?? Date.now)() }));
    this.deps.showBrowser();
  }

  /** A resource whose open target is the browser (see `opensInBrowser`). */
  openResource(resource: Pick<Resource, "type" | "url" | "title">): void {
    if (resource.type === "website") this.openUrl(resource.url);
    else this.openMedia(resource.url, resource.title);
  }

  openUrl(address: string): void {
    const deps = this.deps;
    const url = address.trim();
    if (!isWebAddress(url)) return deps.showError(WEB_LINK_FAILED);
    if (opensOutside(url, deps.externalSites())) {
      deps.openOutside(url).catch(() => deps.showError(WEB_LINK_FAILED));
      return;
    }
    this.request.update(() => ({ kind: "url", url, nonce: (deps.now ?? Date.now)() }));
    deps.showBrowser();
  }
}
