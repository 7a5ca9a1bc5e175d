// "AI conversations": the saved chats of many documents, read owner by owner
// in the background (a hundred documents at first), with the state of their
// active runs, filters and a way to open each.
import { useEffect, useMemo, useRef, useState } from "react";
import { ModalDialog } from "../../ui";
import type { ChatJob } from "../../stores/chatRuns";
import type { ConversationStore } from "../../stores/conversations";
import type { DocumentStore } from "../../stores/documentStore";
import type { ConversationProvider } from "../../model/conversations";
import {
  documentName,
  filterEntries,
  FIRST_OWNERS,
  followChanges,
  MAX_ENTRIES,
  MAX_OWNERS,
  moreToRead,
  overviewEntry,
  overviewOwners,
  PROVIDER_NAMES,
  rowLine,
  STATE_NAMES,
  withActiveRuns,
  type ArchiveChoice,
  type OverviewDocument,
  type OverviewEntry,
  type OverviewState,
} from "./overview";

export interface AiOverviewDialogProps {
  documents: readonly OverviewDocument[];
  projects?: readonly { id: string; name: string }[];
  conversations: Pick<ConversationStore, "list">;
  repository: OverviewRepository;
  jobs: readonly ChatJob[];
  onOpen(entry: OverviewEntry): Promise<void>;
  onOpenTranscript?(entry: OverviewEntry): void;
  onClose(): void;
}

export type OverviewRepository = Pick<DocumentStore, "findIdByPath" | "captureRecoveryContents" | "pruneCleanCache" | "list" | "get" | "subscribe">;

const OWNER_PRUNE_DOCUMENTS = 16;
/** A changed owner document is scanned again after this pause. */
export const RESCAN_DELAY_MS = 250;
const OWNER_PRUNE_BYTES = 4 * 1024 * 1024;
const YIELD_EVERY = 5;

interface Scan {
  entries: OverviewEntry[];
  scanning: boolean;
  scanned: number;
  total: number;
  errors: { path: string; message: string }[];
}

export function AiOverviewDialog(props: AiOverviewDialogProps) {
  const owners = useMemo(() => overviewOwners(props.documents), [props.documents]);
  const [limit, setLimit] = useState(FIRST_OWNERS);
  const [round, setRound] = useState(0);
  const [scan, setScan] = useState<Scan>({ entries: [], scanning: true, scanned: 0, total: owners.length, errors: [] });
  const [search, setSearch] = useState("");
  const [archive, setArchive] = useState<ArchiveChoice>("active");
  const [state, setState] = useState<OverviewState | "">("");
  const [owner, setOwner] = useState("");
  const [project, setProject] = useState("");
  const [provider, setProvider] = useState<ConversationProvider | "">("");
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The owners' versions as last seen, to tell their edits from renames.
  const ownerVersions = useRef(new Map<string, number>());

  useEffect(() => {
    let live = true;
    const { conversations, repository } = props;
    const retained = repository.list().map((doc) => doc.path);
    void (async () => {
      const found: OverviewEntry[] = [];
      const errors: Scan["errors"] = [];
      const upTo = Math.min(limit, MAX_OWNERS, owners.length);
      setScan({ entries: [], scanning: true, scanned: 0, total: owners.length, errors: [] });
      let scanned = 0;
      for (; scanned < upTo && found.length < MAX_ENTRIES; scanned += 1) {
        const owner = owners[scanned]!;
        try {
          const listedChats = await conversations.list(owner.path);
          const ownerId = repository.findIdByPath(owner.path);
          const ownerVersion = ownerId === undefined ? undefined : repository.get(ownerId)?.localVersion;
          if (ownerVersion !== undefined) ownerVersions.current.set(ownerId!, ownerVersion);
          for (const listed of listedChats) {
            const id = repository.findIdByPath(listed.path);
            const entry = overviewEntry(owner, listed, id === undefined ? undefined : repository.captureRecoveryContents(id));
            found.push({ ...entry, ...(ownerId !== undefined ? { ownerDocumentId: ownerId } : {}), ...(id !== undefined ? { documentId: id } : {}) });
          }
        } catch (failure) {
          const message = failure instanceof Error && failure.message ? failure.message : "The document's conversations could not be read.";
          errors.push({ path: owner.path, message: message.slice(0, 1_000) });
        }
        if (!live) return;
        setScan({ entries: [...found], scanning: true, scanned: scanned + 1, total: owners.length, errors: [...errors] });
        repository.pruneCleanCache(retained, OWNER_PRUNE_DOCUMENTS, OWNER_PRUNE_BYTES);
        if ((scanned + 1) % YIELD_EVERY === 0) await new Promise((resolve) => setTimeout(resolve, 0));
        if (!live) return;
      }
      setScan({ entries: found, scanning: false, scanned, total: owners.length, errors });
    })();
    return () => {
      live = false;
    };
  }, [owners, limit, round]);

  // Following the document store while open: renamed owners and changed chats
  // update in place; an edited owner is scanned again shortly after.
  const scanning = scan.scanning;
  const shown = useRef(scan.entries);
  shown.current = scan.entries;
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const { repository } = props;
    const read = (id: string) => {
      const found = repository.get(id);
      return found ? { path: found.path, localVersion: found.localVersion, text: repository.captureRecoveryContents(id) } : undefined;
    };
    const stop = repository.subscribe((change) => {
      const changed = new Set(change.documentIds);
      // Worked out on the entries shown now; applied again on the newest ones,
      // which is the same for entries seen already.
      const { rescan } = followChanges(shown.current, changed, read, ownerVersions.current);
      setScan((current) => ({ ...current, entries: followChanges(current.entries, changed, read, ownerVersions.current).entries }));
      if (rescan && !scanning && timer === undefined) timer = setTimeout(() => setRound((n) => n + 1), RESCAN_DELAY_MS);
    });
    return () => {
      stop();
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [props.repository, scanning]);

  const { rows, more } = filterEntries(withActiveRuns(scan.entries, props.jobs), { search, archive, state, owner, project, provider });
  const unread = moreToRead(scan);

  const open = async (entry: OverviewEntry) => {
    if (opening) return;
    setOpening(true);
    setError(null);
    try {
      await props.onOpen(entry);
      props.onClose();
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : "The source conversation could not be opened.");
    } finally {
      setOpening(false);
    }
  };

  return (
    <div className="dialog-overlay">
      <ModalDialog className="dialog ai-overview" aria-label="AI conversations" onRequestClose={props.onClose}>
        <header className="ai-chat-header">
          <h2>AI conversations</h2>
          <button type="button" disabled={scan.scanning} onClick={() => setRound((n) => n + 1)}>
            Refresh conversations
          </button>
          <button type="button" onClick={props.onClose}>
            Close conversations
          </button>
        </header>
        <div className="ai-chat-row">
          <input aria-label="Search conversations" placeholder="Search title, document, or recent message…" value={search} onChange={(event) => setSearch(event.target.value)} />
          <select aria-label="Document" value={owner} onChange={(event) => setOwner(event.target.value)}>
            <option value="">All documents</option>
            {owners.map((d) => (
              <option key={d.path} value={d.path}>
                {`${documentName(d)} · ${d.path}`}
              </option>
            ))}
          </select>
          <select aria-label="Project" value={project} onChange={(event) => setProject(event.target.value)}>
            <option value="">All projects</option>
            {(props.projects ?? []).map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
          <select aria-label="Provider" value={provider} onChange={(event) => setProvider(event.target.value as ConversationProvider | "")}>
            <option value="">All providers</option>
            {(Object.keys(PROVIDER_NAMES) as ConversationProvider[]).map((p) => (
              <option key={p} value={p}>
                {PROVIDER_NAMES[p]}
              </option>
            ))}
          </select>
          <select aria-label="State" value={state} onChange={(event) => setState(event.target.value as OverviewState | "")}>
            <option value="">All states</option>
            {(Object.keys(STATE_NAMES) as OverviewState[]).map((s) => (
              <option key={s} value={s}>
                {STATE_NAMES[s]}
              </option>
            ))}
          </select>
          <select aria-label="Archive" value={archive} onChange={(event) => setArchive(event.target.value as ArchiveChoice)}>
            <option value="active">Active chats</option>
            <option value="archived">Archived chats</option>
            <option value="all">All chats</option>
          </select>
        </div>
        <p className="ai-chat-note">
          {scan.scanning ? `Reading ${scan.scanned} of ${scan.total} documents…` : `${rows.length} conversations · ${scan.scanned} of ${scan.total} documents checked`}
        </p>
        {rows.length === 0 ? <p className="ai-chat-note">{scan.scanning ? "Reading saved conversations…" : "No conversations match these filters."}</p> : null}
        <ul className="ai-overview-rows">
          {rows.map((entry) => (
            <li key={entry.key}>
              <button type="button" className="ai-overview-row" disabled={entry.missing || opening} onClick={() => void open(entry)}>
                <strong>{entry.title}</strong>
                <span>{rowLine(entry)}</span>
                {entry.excerpt ? <span className="ai-chat-note">{entry.excerpt}</span> : null}
              </button>
              {(entry.readonly || entry.recoverable) && props.onOpenTranscript ? (
                <button type="button" onClick={() => props.onOpenTranscript!(entry)}>
                  Open Markdown
                </button>
              ) : null}
              {entry.error ? <p className="ai-chat-error">{entry.error}</p> : null}
            </li>
          ))}
        </ul>
        {more ? <p className="ai-chat-note">Showing 200 matching conversations. Narrow the filters to find another chat.</p> : null}
        {error ? (
          <p role="alert" className="ai-chat-error">
            {error}
          </p>
        ) : null}
        {scan.errors.length ? (
          <details>
            <summary>{`${scan.errors.length} documents could not be read`}</summary>
            {scan.errors.map((e) => (
              <p key={e.path}>
                {e.path}: {e.message}
              </p>
            ))}
          </details>
        ) : null}
        <p className="ai-chat-note">Saved Markdown is the source of truth. A completed reply does not verify a build or test.</p>
        {!scan.scanning && unread ? (
          <button type="button" onClick={() => setLimit((n) => n + FIRST_OWNERS)}>
            Read next 100 documents
          </button>
        ) : null}
      </ModalDialog>
    </div>
  );
}
