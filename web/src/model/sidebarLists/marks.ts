// Pinned documents and favourites (kept per scope; "All projects" is `__all__`).
export const ALL_SCOPE = "__all__";

export function toggleIn(list: readonly string[], path: string): string[] {
  return list.includes(path) ? list.filter((entry) => entry !== path) : [...list, path];
}

export type FavoritesByScope = Readonly<Record<string, readonly string[]>>;

export function toggleFavorite(byScope: FavoritesByScope | undefined, path: string, scope = ALL_SCOPE): Record<string, string[]> {
  const out: Record<string, string[]> = Object.fromEntries(Object.entries(byScope ?? {}).map(([key, list]) => [key, [...list]]));
  out[scope] = toggleIn(out[scope] ?? [], path);
  return out;
}

/**
 * Favourites of the legacy flat list join the lists kept by scope: "All
 * projects" gets them (without repeats) and each Project covering a document
 * gets it in its own scope; what the scopes held stays first. Null when the
 * flat list holds nothing the "All projects" list lacks.
 */
export function adoptLegacyFavorites(
  legacy: readonly string[],
  byScope: FavoritesByScope | undefined,
  covering: (path: string) => readonly string[],
): Record<string, string[]> | null {
  const all = byScope?.[ALL_SCOPE] ?? [];
  if (legacy.every((path) => all.includes(path))) return null;
  const out: Record<string, string[]> = Object.fromEntries(Object.entries(byScope ?? {}).map(([key, list]) => [key, [...list]]));
  const join = (scope: string, path: string) => {
    const list = (out[scope] ??= []);
    if (!list.includes(path)) list.push(path);
  };
  for (const path of legacy) {
    join(ALL_SCOPE, path);
    for (const projectId of covering(path)) join(projectId, path);
  }
  return out;
}
