// What the browser's page menu and control strip ask of the workspace: a page
// pinned to or taken off the Quick Links, connected to or disconnected from a
// Project, added to the open document's Resources, or text of it clipped into
// the open document. Each answer is a notice on the browser's strip.
import type { BrowserQuickLink, ProjectPage } from "../../model/appState/types";
import { QUICK_LINKS_MAX } from "../../model/appState/keys";
import type { Resource } from "../../model/documents/types";
import { isWebAddress } from "../../model/browser/addresses";
import { quickLinkHost } from "../../model/browser/quickLinks";
import { withProjectPageToggle } from "../../model/browser/projectPages";
import { clipTitle, pageMarkdownLink } from "../../model/browser/clip";
import { isLookupResource, normalizeWebAddress, pageKey } from "../../model/resources";

export const ADDED_TO_QUICK_LINKS = "Added to Quick Links";
export const REMOVED_FROM_QUICK_LINKS = "Removed from Quick Links";
export const QUICK_LINKS_FULL = "Quick Links are full. Remove one to add this page.";
export const OPEN_A_FILE_FOR_RESOURCES = "Open a file to add resources";
export const ALREADY_IN_RESOURCES = "Already in Resources";
export const ADDED_TO_RESOURCES = "Added to Resources";
export const OPEN_A_FILE_FOR_CLIPS = "Open a file to add this to";
export const ADDED_TO_TASKS = "Added to Tasks";
export const ADDED_TO_NOTES = "Added to Notes";
export const ADDED_TO_DOCUMENT = "Added to the end of the document";
export const CLIP_FAILED = "Couldn't add to the document";

/** Text clipped from a page, with the page it came from. */
export interface PageClip {
  text: string;
  url: string;
  title: string;
}

export interface BrowserPageRequestDeps {
  quickLinks(): readonly BrowserQuickLink[];
  setQuickLinks(links: BrowserQuickLink[]): void;
  projects(): readonly { id: string; name: string }[];
  projectPages(): readonly ProjectPage[];
  setProjectPages(pages: ProjectPage[]): void;
  /** The open document and its resources; null when none is open. */
  currentDocument(): { path: string; resources: readonly Resource[] } | null;
  addWebsite(path: string, website: { url: string; title: string }): void;
  addTask(path: string, text: string): void;
  addNote(path: string, note: { title: string; content: string }): void;
  /** Saves the side panel's edits of the document, then appends the clip to its end. */
  appendToDocument(path: string, clip: PageClip): Promise<unknown>;
  /** A notice on the browser's strip. */
  notice(message: string): Promise<unknown>;
  newId(): string;
  log?(message: string, error: unknown): void;
}

const record = (payload: unknown): Record<string, unknown> | null =>
  typeof payload === "object" && payload !== null && !Array.isArray(payload) ? (payload as Record<string, unknown>) : null;
const text = (value: unknown): string => (typeof value === "string" ? value : "");

function tell(deps: BrowserPageRequestDeps, message: string): void {
  deps.notice(message).catch((error: unknown) => (deps.log ?? console.error)("Browser notice:", error));
}

/** `{url, title, icon, keep}`: adds the page unless a link with its key exists, or removes the links with its key. */
export function handleQuickLinkToggle(deps: BrowserPageRequestDeps, payload: unknown): void {
  const toggle = record(payload);
  const url = text(toggle?.url).trim();
  if (!toggle || typeof toggle.keep !== "boolean" || !isWebAddress(url)) return;
  const key = pageKey(url);
  const links = deps.quickLinks();
  const same = (link: BrowserQuickLink) => pageKey(link.url) === key;
  if (!toggle.keep) {
    deps.setQuickLinks(links.filter((link) => !same(link)));
    return tell(deps, REMOVED_FROM_QUICK_LINKS);
  }
  if (!links.some(same)) {
    // A link past the saved limit would be gone at the next start.
    if (links.length >= QUICK_LINKS_MAX) return tell(deps, QUICK_LINKS_FULL);
    const icon = text(toggle.icon);
    const title = text(toggle.title).trim() || quickLinkHost(url);
    deps.setQuickLinks([...links, { id: deps.newId(), url, title, ...(isWebAddress(icon) ? { icon } : {}) }]);
  }
  tell(deps, ADDED_TO_QUICK_LINKS);
}

/** `{projectId, url, title, keep}`: connects the page to an existing Project, or disconnects its pages matching it. */
export function handleProjectPageToggle(deps: BrowserPageRequestDeps, payload: unknown): void {
  const toggle = record(payload);
  const url = text(toggle?.url).trim();
  const project = deps.projects().find((candidate) => candidate.id === toggle?.projectId);
  if (!toggle || !project || typeof toggle.keep !== "boolean" || !isWebAddress(url)) return;
  deps.setProjectPages(withProjectPageToggle(deps.projectPages(), { projectId: project.id, url, title: text(toggle.title), keep: toggle.keep }));
  tell(deps, toggle.keep ? `Connected to ${project.name}` : `Disconnected from ${project.name}`);
}

/** A page's state record (the page itself, or a link under the pointer): added to the open document's websites once. */
export function handleAddResource(deps: BrowserPageRequestDeps, payload: unknown): void {
  const page = record(payload);
  const url = text(page?.url).trim();
  if (!isWebAddress(url)) return;
  const document = deps.currentDocument();
  if (!document) return tell(deps, OPEN_A_FILE_FOR_RESOURCES);
  const address = normalizeWebAddress(url) ?? url;
  const listed = document.resources.some(
    (resource) => isLookupResource(resource) && resource.type === "website" && (normalizeWebAddress(resource.url) ?? resource.url) === address,
  );
  if (listed) return tell(deps, ALREADY_IN_RESOURCES);
  deps.addWebsite(document.path, { url, title: text(page?.title).trim() || new URL(url).hostname });
  tell(deps, ADDED_TO_RESOURCES);
}

/** `{target, text, url, title}`: a task, a note titled by the text with the page as its content, or a quote at the document's end. */
export function handleClip(deps: BrowserPageRequestDeps, payload: unknown): void {
  const clip = record(payload);
  const clipped = text(clip?.text);
  if (!clip || clipped.trim() === "") return;
  const document = deps.currentDocument();
  if (!document) return tell(deps, OPEN_A_FILE_FOR_CLIPS);
  const page = { text: clipped, url: text(clip.url), title: text(clip.title) };
  if (clip.target === "task") {
    deps.addTask(document.path, clipTitle(clipped));
    return tell(deps, ADDED_TO_TASKS);
  }
  if (clip.target === "note") {
    deps.addNote(document.path, { title: clipTitle(clipped), content: isWebAddress(page.url) ? pageMarkdownLink(page.title, page.url) : "" });
    return tell(deps, ADDED_TO_NOTES);
  }
  deps.appendToDocument(document.path, page).then(
    () => tell(deps, ADDED_TO_DOCUMENT),
    (error: unknown) => {
      (deps.log ?? console.error)("Browser clip:", error);
      tell(deps, CLIP_FAILED);
    },
  );
}
