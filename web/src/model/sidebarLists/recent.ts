// The Recent list: the frame keeps the newest 30 documents made current; the
// list shows at most 10, five of them until the user asks for more.
const RECENT_KEPT = 30;
const RECENT_LISTED = 10;
const RECENT_FOLDED = 5;

/** The document made current moves to the front. */
export function pushRecent(recent: readonly string[], path: string): string[] {
  return [path, ...recent.filter((entry) => entry !== path)].slice(0, RECENT_KEPT);
}

export interface RecentHiding {
  favorites?: ReadonlySet<string>;
  pinned?: ReadonlySet<string>;
  next?: ReadonlySet<string>;
  inbox?: (path: string) => boolean;
}

/** The documents Recent lists, in order, without those the settings hide. */
export function recentListed(recent: readonly string[], hide: RecentHiding = {}): string[] {
  return recent
    .filter((path) => !hide.favorites?.has(path) && !hide.pinned?.has(path) && !hide.next?.has(path) && !hide.inbox?.(path))
    .slice(0, RECENT_LISTED);
}

export interface RecentFold {
  shown: string[];
  /** The label of the fold button, or null when there is nothing to fold. */
  toggle: string | null;
}

export function foldRecent(listed: readonly string[], expanded: boolean): RecentFold {
  if (listed.length <= RECENT_FOLDED) return { shown: [...listed], toggle: null };
  if (expanded) return { shown: [...listed], toggle: "Show less" };
  return { shown: listed.slice(0, RECENT_FOLDED), toggle: `Show ${listed.length - RECENT_FOLDED} more` };
}

/**
 * While the pointer rests on the list its rows stay put: rows already shown
 * keep their order and newcomers go in front.
 */
export function holdOrder(shownBefore: readonly string[], current: readonly string[]): string[] {
  const now = new Set(current);
  const kept = shownBefore.filter((path) => now.has(path));
  const held = new Set(kept);
  return [...current.filter((path) => !held.has(path)), ...kept];
}
