// Matches of a term in a document's notes, tasks and resources, and the snippet shown for one.
import type { FocusKind } from "./activationId";
import type { SearchedData } from "./library";

export interface Snippet {
  kind: string;
  text: string;
}

const SNIPPET_LENGTH = 96;
const SNIPPET_LEAD = 28;

/** Collapsed white space, a window of 96 characters from 28 before the term, with ellipses where cut. */
export function snippetAround(source: string, term: string): string {
  const chars = Array.from(source.replace(/\s+/g, " ").trim());
  const lowered = chars.map((char) => char.toLowerCase());
  const termChars = Array.from(term);
  let at = -1;
  for (let i = 0; i + termChars.length <= lowered.length && at < 0; i++) {
    if (termChars.every((char, j) => lowered[i + j] === char)) at = i;
  }
  const start = at < 0 ? 0 : Math.max(0, at - SNIPPET_LEAD);
  const end = start + SNIPPET_LENGTH;
  return `${start > 0 ? "…" : ""}${chars.slice(start, end).join("")}${end < chars.length ? "…" : ""}`;
}

const alive = <T extends { deleted?: boolean }>(items: readonly T[] | undefined): T[] => (Array.isArray(items) ? items.filter((item) => item && item.deleted !== true) : []);
const lower = (value: unknown): string => (typeof value === "string" ? value.toLowerCase() : "");
const str = (value: unknown): string => (typeof value === "string" ? value : "");

/** The first match of each kind, in the order notes, tasks, resources. */
export function dataMatches(data: SearchedData | undefined, term: string): { kind: FocusKind; snippet: Snippet }[] {
  if (!data) return [];
  const found: { kind: FocusKind; snippet: Snippet }[] = [];
  const note = alive(data.notes).find((item) => `${lower(item.title)}\n${lower(item.content)}`.includes(term));
  if (note) found.push({ kind: "notes", snippet: { kind: "notes", text: snippetAround(lower(note.title).includes(term) ? str(note.title) : str(note.content), term) } });
  const task = alive(data.tasks).find((item) => lower(item.content).includes(term));
  if (task) found.push({ kind: "tasks", snippet: { kind: "tasks", text: snippetAround(str(task.content), term) } });
  const resource = alive(data.resources).find((item) => `${lower(item.title)}\n${lower(item.url)}`.includes(term));
  if (resource) {
    const shown = lower(resource.title).includes(term) ? str(resource.title) : str(resource.url);
    found.push({ kind: "resources", snippet: { kind: "resources", text: snippetAround(shown, term) } });
  }
  return found;
}
