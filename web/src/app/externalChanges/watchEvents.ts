// A native watch event, sorted into what the frame does with each path.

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
