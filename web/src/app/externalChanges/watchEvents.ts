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

/**
 * A batch held while the page's own moves ran, as if it came after them:
 * the report of each such move is dropped (already followed), and every
 * other path under a moved one is taken to where the move put it, so a
 * change another program made there before the move reaches the document
 * at its new path. A removal inside a moved folder is only a doubt: the
 * watcher compares one pass with the last, so a file that left with the
 * move under another identity (rewritten with it, or caught half-way, or the
 * move seen across two watches) shows as gone from its old path. Such paths,
 * at their new place, come back as `unsure`: gone only if gone from there too.
 */
export function afterOwnMoves(events: readonly unknown[], moves: readonly OwnMove[]): { events: unknown[]; unsure: string[] } {
  const moved = (path: string) => moves.reduce((at, move) => remapUnder(at, move.fromPath, move.toPath), path);
  const unsure: string[] = [];
  const followed = events.flatMap((event) => {
    const record = (event ?? {}) as NativeWatchEvent;
    const paths = Array.isArray(record.paths) ? record.paths : [];
    const kind = kindOf(record.type);
    if (kind === "modify" && isRename(record.type) && paths.length >= 2 && moves.some((move) => move.fromPath === paths[0] && move.toPath === paths[1])) return [];
    if (!paths.some((path) => typeof path === "string" && moved(path) !== path)) return [event];
    const to = paths.map((path) => (typeof path === "string" ? moved(path) : path));
    if (kind !== "remove") return [{ ...record, paths: to }];
    unsure.push(...to.filter((path): path is string => typeof path === "string"));
    return [];
  });
  return { events: followed, unsure };
}
