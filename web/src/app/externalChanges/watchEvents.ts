// A native watch event, sorted into what the frame does with each path.
import { remapUnder } from "../../platform/paths";

export interface WatchEventPlan {
  removed: string[];
  renamed: [from: string, to: string][];
  changed: string[];
  created: string[];
}

interface NativeWatchEvent {
  type?: unknown;
  paths?: unknown;
}

const kindOf = (type: unknown): "create" | "remove" | "modify" | "other" => {
  if (type === null || typeof type !== "object") return "other";
  if ("create" in type) return "create";
  if ("remove" in type) return "remove";
  if ("modify" in type) return "modify";
  return "other";
};

const isRename = (type: unknown): boolean => {
  const modify = (type as { modify?: { kind?: unknown } }).modify;
  return modify?.kind === "rename";
};

export function planWatchEvent(event: unknown): WatchEventPlan {
  const plan: WatchEventPlan = { removed: [], renamed: [], changed: [], created: [] };
  const { type, paths: raw } = (event ?? {}) as NativeWatchEvent;
  const paths = Array.isArray(raw) ? raw.filter((path): path is string => typeof path === "string") : [];
  const kind = kindOf(type);
  if (kind === "remove") plan.removed.push(...paths);
  else if (kind === "modify" && isRename(type)) {
    const mode = (type as { modify: { mode?: unknown } }).modify.mode;
    if (paths.length >= 2) {
      plan.renamed.push([paths[0]!, paths[1]!]);
      plan.created.push(paths[1]!);
    } else if (mode === "to") plan.created.push(...paths);
    else plan.removed.push(...paths);
  } else if (kind === "create") plan.created.push(...paths);
  else plan.changed.push(...paths);
  return plan;
}

/** A move the page made itself and has already followed. */
export interface OwnMove {
  fromPath: string;
  toPath: string;
}

/** What a batch held across the page's own moves leaves to be checked on disk at the moved paths. */
export interface AfterMovesDoubts {
  /** Reported gone inside a moved folder, at their new place: gone only if gone from there too. */
  gone: string[];
  /** Reported made inside a moved folder before (at the new place) or after the move (at the old one): [new, old]. */
  made: [moved: string, reported: string][];
}

/**
 * A batch held while the page's own moves ran, as if it came after them:
 * the report of each such move is dropped (already followed), and every
 * other path under a moved one is taken to where the move put it, so a
 * change another program made there before the move reaches the document
 * at its new path. Removals and creations inside a moved folder are only
 * doubts, left to the disk: the watcher compares one pass with the last, so
 * a file that left with the move under another identity (rewritten with it,
 * caught half-way, or the move seen across two watches) shows as gone from
 * its old path; and a file made at the old path may have come before the
 * move or after it (the old folder made again).
 */
export function afterOwnMoves(events: readonly unknown[], moves: readonly OwnMove[]): { events: unknown[] } & AfterMovesDoubts {
  const moved = (path: string) => moves.reduce((at, move) => remapUnder(at, move.fromPath, move.toPath), path);
  const gone: string[] = [];
  const made: [string, string][] = [];
  const followed = events.flatMap((event) => {
    const record = (event ?? {}) as NativeWatchEvent;
    const paths = Array.isArray(record.paths) ? record.paths : [];
    const kind = kindOf(record.type);
    if (kind === "modify" && isRename(record.type) && paths.length >= 2 && moves.some((move) => move.fromPath === paths[0] && move.toPath === paths[1])) return [];
    if (!paths.some((path) => typeof path === "string" && moved(path) !== path)) return [event];
    const texts = paths.filter((path): path is string => typeof path === "string");
    if (kind === "remove") gone.push(...texts.map(moved));
    else if (kind === "create") made.push(...texts.map((path): [string, string] => [moved(path), path]));
    else return [{ ...record, paths: paths.map((path) => (typeof path === "string" ? moved(path) : path)) }];
    return [];
  });
  return { events: followed, gone, made };
}
