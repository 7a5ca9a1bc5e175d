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
