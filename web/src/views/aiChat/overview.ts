// The overview of saved chats across documents: one entry per conversation,
// its state (an active run's state first), and the filters and order the
// dialog lists them in.
import { isConversationPath } from "../../model/documents";
import { parseConversation, type ConversationProvider } from "../../model/conversations";
import type { ChatJob } from "../../stores/chatRuns";
import type { ConversationListEntry } from "../../stores/conversations";

export const FIRST_OWNERS = 100;
export const MAX_OWNERS = 10_000;
export const MAX_ENTRIES = 10_000;
export const MAX_ROWS = 200;
const MAX_TITLE = 200;
const MAX_EXCERPT = 240;

export type OverviewState = "queued" | "running" | "stopping" | "completed" | "interrupted" | "failed" | "empty" | "missing" | "readonly";

export const STATE_NAMES: Record<OverviewState, string> = {
  queued: "Waiting",
  running: "Working",
  stopping: "Stopping",
  completed: "Completed reply",
  interrupted: "Interrupted",
  failed: "Failed",
  empty: "No messages",
  missing: "Missing",
  readonly: "Read only",
};

export const PROVIDER_NAMES: Record<ConversationProvider, string> = {
  openai: "OpenAI (Codex)",
  anthropic: "Anthropic (Claude)",
  gemini: "Google (Gemini)",
  xai: "xAI (Grok)",
};

/** A document whose chats are listed: its name and Projects when the host knows them. */
export interface OverviewDocument {
  path: string;
  name?: string;
  projectIds?: readonly string[];
}

export interface OverviewEntry {
  key: string;
  ownerPath: string;
  ownerName: string;
  projectIds: readonly string[];
  /** The owner's and the conversation file's ids in the document store, when loaded. */
  ownerDocumentId?: string;
  documentId?: string;
  conversationId: string;
  conversationPath: string;
  title: string;
  state: OverviewState;
  archived: boolean;
  missing: boolean;
  readonly: boolean;
  recoverable: boolean;
  error?: string;
  excerpt: string;
  provider?: ConversationProvider;
  updatedAt: string;
}

/** What the overview reads of a loaded document when the store reports a change. */
export interface LoadedDocument {
  path: string;
  localVersion: number;
  text: string;
}

/**
 * The entries after the document store reported `changed`: a renamed owner's
 * entries take its new path, name and key; a changed conversation file is
 * read again. `rescan` is set when an owner's own text changed, since its
 * chats index may have changed with it.
 */
export function followChanges(
  entries: readonly OverviewEntry[],
  changed: ReadonlySet<string>,
  read: (id: string) => LoadedDocument | undefined,
  ownerVersions: Map<string, number>,
): { entries: OverviewEntry[]; rescan: boolean } {
  let rescan = false;
  const next = entries.map((entry) => {
    let current = entry;
    const owner = entry.ownerDocumentId !== undefined && changed.has(entry.ownerDocumentId) ? read(entry.ownerDocumentId) : undefined;
    if (owner && owner.path !== entry.ownerPath) {
      current = { ...current, ownerPath: owner.path, ownerName: ownerNameOf(owner.path), key: `${owner.path}\u0000${entry.conversationId}` };
    } else if (owner && ownerVersions.get(entry.ownerDocumentId!) !== owner.localVersion) {
      rescan = true;
    }
    if (owner) ownerVersions.set(entry.ownerDocumentId!, owner.localVersion);
    const file = entry.documentId !== undefined && changed.has(entry.documentId) ? read(entry.documentId) : undefined;
    if (file) {
      const listed = { id: entry.conversationId, path: file.path, title: entry.title, archived: entry.archived, readonly: false, recoverable: entry.recoverable };
      const reread = overviewEntry({ path: current.ownerPath, name: current.ownerName, projectIds: current.projectIds }, listed, file.text);
      current = { ...reread, key: current.key, ...(current.ownerDocumentId ? { ownerDocumentId: current.ownerDocumentId } : {}), documentId: entry.documentId! };
    }
    return current;
  });
  return { entries: next, rescan };
}

export type ArchiveChoice = "active" | "archived" | "all";

export const ownerNameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1).replace(/\.(md|markdown)$/i, "");

/** Markdown documents that are not conversation files, each once. */
export function overviewOwners(documents: readonly OverviewDocument[]): OverviewDocument[] {
  const seen = new Set<string>();
  return documents.filter(({ path }) => /\.(md|markdown)$/i.test(path) && !isConversationPath(path) && !seen.has(path) && !!seen.add(path));
}

export const documentName = (document: OverviewDocument) => document.name || ownerNameOf(document.path);

/** The entry of one listed conversation; `text` is its file as loaded, when it is. */
export function overviewEntry(owner: OverviewDocument, listed: ConversationListEntry, text: string | undefined): OverviewEntry {
  const ownerPath = owner.path;
  const base: OverviewEntry = {
    key: `${ownerPath}\u0000${listed.id}`,
    ownerPath,
    ownerName: documentName(owner),
    projectIds: owner.projectIds ?? [],
    conversationId: listed.id,
    conversationPath: listed.path,
    title: listed.title.slice(0, MAX_TITLE),
    state: listed.missing ? "missing" : listed.readonly ? "readonly" : "empty",
    archived: listed.archived,
    missing: !!listed.missing,
    readonly: listed.readonly,
    recoverable: !!listed.recoverable,
    ...(listed.error ? { error: listed.error } : {}),
    excerpt: "",
    updatedAt: "",
  };
  if (text === undefined || listed.missing) return base;
  const parsed = parseConversation(text);
  if (parsed.readonly) return { ...base, readonly: true, state: "readonly", error: parsed.error };
  const c = parsed.conversation;
  if (c.id !== listed.id) return { ...base, readonly: true, state: "readonly", error: "The conversation identity changed." };
  const last = c.messages.at(-1);
  const provider = c.provider ?? last?.provider;
  return {
    ...base,
    title: c.title.slice(0, MAX_TITLE),
    archived: c.archived,
    updatedAt: c.updatedAt,
    excerpt: (last?.content ?? "").replace(/\s+/g, " ").trim().slice(0, MAX_EXCERPT),
    state: base.readonly ? "readonly" : !last ? "empty" : last.status === "pending" ? "interrupted" : (last.status ?? "completed"),
    ...(provider ? { provider } : {}),
  };
}

/** An active run of the same conversation and owner stands for the entry's state. */
export function withActiveRuns(entries: readonly OverviewEntry[], jobs: readonly ChatJob[]): (OverviewEntry & { at: string })[] {
  return entries.map((entry) => {
    const job = jobs.findLast(
      (j) => (j.state === "queued" || j.state === "running" || j.state === "stopping") && j.owner.ownerPath === entry.ownerPath && j.owner.conversationId === entry.conversationId,
    );
    if (!job) return { ...entry, at: entry.updatedAt };
    return { ...entry, state: job.state as OverviewState, provider: job.provider, ...(job.error ? { error: job.error } : {}), at: new Date(job.createdAt).toISOString() };
  });
}

export interface OverviewFilter {
  search: string;
  archive: ArchiveChoice;
  state: OverviewState | "";
  /** An owner path, a Project id and a provider; empty for all. */
  owner?: string;
  project?: string;
  provider?: ConversationProvider | "";
}

/** The matching entries, newest first, at most 200, and whether more matched. */
export function filterEntries(entries: readonly (OverviewEntry & { at: string })[], filter: OverviewFilter): { rows: OverviewEntry[]; more: boolean } {
  const search = filter.search.trim().toLowerCase();
  const matching = entries
    .filter((e) => (filter.archive === "all" ? true : filter.archive === "archived" ? e.archived : !e.archived))
    .filter((e) => filter.state === "" || e.state === filter.state)
    .filter((e) => !filter.owner || e.ownerPath === filter.owner)
    .filter((e) => !filter.project || e.projectIds.includes(filter.project))
    .filter((e) => !filter.provider || e.provider === filter.provider)
    .filter((e) => search === "" || [e.title, e.ownerName, e.ownerPath, e.excerpt].some((field) => field.toLowerCase().includes(search)))
    .sort((a, b) => (a.at === b.at ? (a.key < b.key ? -1 : 1) : a.at < b.at ? 1 : -1));
  return { rows: matching.slice(0, MAX_ROWS), more: matching.length > MAX_ROWS };
}

/** Whether "Read next 100 documents" can read more: owners left within the 10,000 and room for entries. */
export function moreToRead(scan: { scanned: number; total: number; entries: readonly unknown[] }): boolean {
  return scan.scanned < Math.min(scan.total, MAX_OWNERS) && scan.entries.length < MAX_ENTRIES;
}

export function rowLine(entry: OverviewEntry): string {
  let line = `${entry.ownerName} · ${STATE_NAMES[entry.state]}`;
  if (entry.archived) line += " · Archived";
  if (entry.recoverable) line += " · Recoverable";
  if (entry.provider) line += ` · ${PROVIDER_NAMES[entry.provider]}`;
  return line;
}
