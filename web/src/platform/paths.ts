// POSIX path arithmetic over the library's absolute paths. A backslash is an
// ordinary character in a Linux file name, never a separator.

function withoutTrailingSlashes(path: string): string {
  if (!path.endsWith("/")) return path;
  const trimmed = path.replace(/\/+$/, "");
  return trimmed === "" && path.startsWith("/") ? "/" : trimmed;
}

export function joinPath(base: string, name: string): string {
  const head = withoutTrailingSlashes(base);
  const tail = name.startsWith("/") ? name.replace(/^\/+/, "") : name;
  if (head === "") return tail;
  if (tail === "") return head;
  return head === "/" ? `/${tail}` : `${head}/${tail}`;
}

export function isSameOrUnder(path: string, base: string): boolean {
  const root = withoutTrailingSlashes(base);
  const target = withoutTrailingSlashes(path);
  if (root === "" || target === "") return false;
  if (target === root) return true;
  return target.startsWith(root === "/" ? "/" : `${root}/`);
}

/** The path moved along with a base that went from `fromBase` to `toBase`. */
export function remapUnder(path: string, fromBase: string, toBase: string): string {
  if (!isSameOrUnder(path, fromBase)) return path;
  const rest = withoutTrailingSlashes(path).slice(withoutTrailingSlashes(fromBase).length);
  return rest === "" ? withoutTrailingSlashes(toBase) : joinPath(toBase, rest);
}

/**
 * Each path after the move with the longest `fromPath` that holds it (the
 * path itself or one beneath), or unchanged: many paths against many moves,
 * looked up by the path's own folders rather than tried against every move.
 */
export function pathMover(moves: readonly { fromPath: string; toPath: string }[]): (path: string) => string {
  const byRoot = new Map<string, { fromPath: string; toPath: string }>();
  for (const move of moves) {
    const root = withoutTrailingSlashes(move.fromPath);
    if (root !== "" && !byRoot.has(root)) byRoot.set(root, move);
  }
  return (path) => {
    if (byRoot.size === 0) return path;
    const trimmed = withoutTrailingSlashes(path);
    for (let at = trimmed; at !== ""; ) {
      const move = byRoot.get(at);
      // What remapUnder answers, knowing the path lies at or under the move's source.
      if (move) return at === trimmed ? withoutTrailingSlashes(move.toPath) : joinPath(move.toPath, trimmed.slice(at.length));
      if (at === "/") break;
      const cut = at.lastIndexOf("/");
      at = cut > 0 ? at.slice(0, cut) : cut === 0 ? "/" : "";
    }
    return path;
  };
}

export function basename(path: string): string {
  const trimmed = withoutTrailingSlashes(path);
  return trimmed === "/" ? "" : trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

/** The folder holding a path; the root stays "/", a bare name has none (""). */
export function parentPath(path: string): string {
  const trimmed = withoutTrailingSlashes(path);
  const slash = trimmed.lastIndexOf("/");
  if (slash < 0) return "";
  return slash === 0 ? "/" : trimmed.slice(0, slash);
}

/**
 * Whether a path is one of `bases` or lies under one: a lookup per folder on
 * the way up, however many bases (a burst of thousands of removals).
 */
export function underAnyOf(bases: readonly string[]): (path: string) => boolean {
  const roots = new Set(bases.filter((base) => base !== "").map(withoutTrailingSlashes));
  return (path) => {
    for (let at = withoutTrailingSlashes(path); at !== ""; at = at === "/" ? "" : parentPath(at)) if (roots.has(at)) return true;
    return false;
  };
}

/** Empty entries dropped, first occurrence kept. */
export function uniquePaths(paths: readonly string[]): string[] {
  return [...new Set(paths.filter((path) => path !== ""))];
}
