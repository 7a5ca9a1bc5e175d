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
 * Batches held while the page's own moves ran, as if they came after them:
 * the report of each such move is dropped (already followed), and every
 * other path under a moved one is taken to where the move put it, so a
 * change another program made there before the move reaches the document
 * at its new path. A watch reports such a move as one rename (what lay
 * under it implied), or as its old path gone when it left the watch. A file
 * that left a moved folder under another identity (rewritten with the move,
 * or the move seen in two halves) is reported gone from its old path and
 * made at its new one: it is changed there, not gone.
 */
export function afterOwnMoves(batches: readonly (readonly unknown[])[], moves: readonly OwnMove[]): unknown[][] {
  const moved = (path: string) => moves.reduce((at, move) => remapUnder(at, move.fromPath, move.toPath), path);
  const isOwn = (kind: ReturnType<typeof kindOf>, type: unknown, paths: readonly unknown[]) =>
    kind === "modify" && isRename(type) && paths.length >= 2
      ? moves.some((move) => move.fromPath === paths[0] && move.toPath === paths[1])
      : kind === "remove" && paths.length === 1 && moves.some((move) => move.fromPath === paths[0]);
  // Each event at its place after the moves; `left` is where a removal from inside a moved folder was taken.
  const followed = batches.map((events) =>
    events.flatMap((event): { event: unknown; left?: string }[] => {
      const record = (event ?? {}) as NativeWatchEvent;
      const paths = Array.isArray(record.paths) ? record.paths : [];
      const kind = kindOf(record.type);
      if (isOwn(kind, record.type, paths)) return [];
      if (!paths.some((path) => typeof path === "string" && moved(path) !== path)) return [{ event }];
      const to = paths.map((path) => (typeof path === "string" ? moved(path) : path));
      return [{ event: { ...record, paths: to }, left: kind === "remove" && typeof to[0] === "string" ? to[0] : undefined }];
    }),
  );
  const madeLater = new Set<string>();
  for (const events of [...followed].reverse()) {
    for (const item of [...events].reverse()) {
      const { type, paths } = item.event as NativeWatchEvent;
      if (kindOf(type) === "create" && Array.isArray(paths)) for (const path of paths) madeLater.add(path as string);
      if (item.left !== undefined && madeLater.has(item.left)) item.event = { type: { modify: { kind: "data", mode: "any" } }, paths: [item.left] };
    }
  }
  return followed.map((events) => events.map((item) => item.event));
}
