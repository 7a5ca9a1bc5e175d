// What a chosen result's id asks for: a kind, a colon, and the file's path or the record's id.

export type QuickActivation =
  | { kind: "file"; path: string; focus?: { kind: FocusKind; terms: string[] } }
  | { kind: "project" | "folder" | "command"; id: string };

export type FocusKind = "notes" | "tasks" | "resources";

/** Null for an id without a colon, with an empty kind or rest, or of another kind. */
export function parseActivationId(id: string): QuickActivation | null {
  const colon = id.indexOf(":");
  if (colon <= 0) return null;
  const kind = id.slice(0, colon);
  const rest = id.slice(colon + 1);
  if (rest === "") return null;
  if (kind === "file") return { kind, path: rest };
  if (kind === "project" || kind === "folder" || kind === "command") return { kind, id: rest };
  return null;
}
