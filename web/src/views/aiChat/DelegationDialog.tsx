// The delegation dialog: the child's title, brief, recorded decisions and
// chosen sources, reviewed as the exact shared context before anything is
// sent. Any change discards the reviewed plan.
import { useRef, useState } from "react";
import { ModalDialog } from "../../ui";
import type { Conversation } from "../../model/conversations";
import { utf8Length } from "../../model/conversations";
import { buildPlan, DELEGATION_TEXTS, MAX_SHARED_BYTES, MAX_SOURCES, MAX_TITLE_CHARS, type DelegationPlan, type DelegationSource } from "./delegation";
import { SavedChildError } from "./delegate";
import type { ConversationRef } from "../../stores/conversations";

export const MAX_OFFERED_SOURCES = 200;

export interface SourceDocument {
  path: string;
  name?: string;
  title?: string;
  content?: string;
}

export interface DelegationDialogProps {
  parent: Conversation;
  parentDocumentId: string;
  editable: boolean;
  sourceDocuments: readonly SourceDocument[];
  readSource?(path: string): Promise<string>;
  onDelegate(plan: DelegationPlan): Promise<void>;
  onOpenChild(child: ConversationRef): void;
  onClose(): void;
}

const sourceTitle = (source: SourceDocument) => source.title || source.name || source.path.slice(source.path.lastIndexOf("/") + 1);

async function readChosen(chosen: readonly SourceDocument[], readSource: DelegationDialogProps["readSource"]): Promise<DelegationSource[]> {
  const read: DelegationSource[] = [];
  for (const source of chosen) {
    let content = source.content;
    if (content === undefined) {
      if (!readSource) throw new Error(DELEGATION_TEXTS.sourceUnreadable);
      try {
        content = await readSource(source.path);
      } catch {
        throw new Error(DELEGATION_TEXTS.sourceGone);
      }
    }
    if (utf8Length(content) > MAX_SHARED_BYTES) throw new Error(DELEGATION_TEXTS.sourceTooLargeToRead);
    read.push({ path: source.path, title: sourceTitle(source), content });
  }
  return read;
}

export function DelegationDialog(props: DelegationDialogProps) {
  const [title, setTitle] = useState(`Delegated: ${props.parent.title}`.slice(0, MAX_TITLE_CHARS));
  const [brief, setBrief] = useState(props.parent.draft);
  const [decisions, setDecisions] = useState("");
  const [chosen, setChosen] = useState<string[]>([]);
  const [plan, setPlan] = useState<DelegationPlan | null>(null);
  const [busy, setBusy] = useState<"review" | "send" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [savedChild, setSavedChild] = useState<ConversationRef | null>(null);
  // Bumped by every change: a review of what the fields held before is dropped.
  const edits = useRef(0);
  const offered = props.sourceDocuments.slice(0, MAX_OFFERED_SOURCES);
  const changed = <T,>(set: (value: T) => void) => (value: T) => {
    edits.current += 1;
    set(value);
    setPlan(null);
    setError(null);
  };

  const review = async () => {
    const mine = edits.current;
    setBusy("review");
    setError(null);
    try {
      const sources = await readChosen(offered.filter((s) => chosen.includes(s.path)), props.readSource);
      const reviewed = buildPlan({ parent: props.parent, parentDocumentId: props.parentDocumentId, editable: props.editable, title, brief, decisions, sources });
      if (edits.current === mine) setPlan(reviewed);
    } catch (failure) {
      if (edits.current === mine) setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setBusy(null);
    }
  };

  const send = async () => {
    if (!plan) return;
    setBusy("send");
    setError(null);
    try {
      await props.onDelegate(plan);
    } catch (failure) {
      if (failure instanceof SavedChildError) setSavedChild(failure.child);
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setBusy(null);
    }
  };

  return (
    <div className="dialog-overlay">
      <ModalDialog className="dialog ai-chat-delegation" aria-label={`Delegate from ${props.parent.title}`} onRequestClose={props.onClose}>
        <header className="ai-chat-header">
          <h2>Delegate from {props.parent.title}</h2>
          <button type="button" onClick={props.onClose}>
            Close delegation
          </button>
        </header>
        <p className="ai-chat-note">A child chat gets only the brief, decisions and sources you review here. It uses document tools; select a coding project separately if needed.</p>
        <label>
          Child conversation title
          <input value={title} maxLength={MAX_TITLE_CHARS} onChange={(event) => changed(setTitle)(event.target.value)} />
        </label>
        <label>
          Task brief
          <textarea value={brief} onChange={(event) => changed(setBrief)(event.target.value)} />
        </label>
        <label>
          Recorded decisions
          <textarea value={decisions} placeholder="Decisions the child should preserve" onChange={(event) => changed(setDecisions)(event.target.value)} />
        </label>
        <fieldset>
          <legend>Selected source files</legend>
          {offered.length === 0 ? <p className="ai-chat-note">No source files are available in this workspace.</p> : null}
          {offered.map((source) => {
            const checked = chosen.includes(source.path);
            return (
              <label key={source.path} className="ai-chat-source">
                <input
                  type="checkbox"
                  checked={checked}
                  disabled={!checked && chosen.length >= MAX_SOURCES}
                  onChange={() => changed(setChosen)(checked ? chosen.filter((p) => p !== source.path) : [...chosen, source.path])}
                />
                {sourceTitle(source)}
              </label>
            );
          })}
        </fieldset>
        <div className="ai-chat-row">
          <button type="button" disabled={busy !== null || brief.trim() === ""} onClick={() => void review()}>
            {busy === "review" ? "Preparing…" : "Review shared context"}
          </button>
          <button type="button" disabled={busy !== null || plan === null} onClick={() => void send()}>
            Delegate and send
          </button>
          {savedChild ? (
            <button type="button" onClick={() => props.onOpenChild(savedChild)}>
              Open saved child
            </button>
          ) : null}
        </div>
        {error ? (
          <p role="alert" className="ai-chat-error">
            {error}
          </p>
        ) : null}
        {plan ? (
          <div className="ai-chat-shared-context">
            <p>{`Shared context · ${(utf8Length(plan.prompt) / 1024).toFixed(1)} KiB of 48 KiB`}</p>
            <h3>Brief</h3>
            <p className="ai-chat-content">{plan.brief}</p>
            {plan.decisions.trim() !== "" ? (
              <>
                <h3>Recorded decisions</h3>
                <p className="ai-chat-content">{plan.decisions}</p>
              </>
            ) : null}
            {plan.sources.map((source) => (
              <div key={source.path}>
                <h3>{source.title}</h3>
                <p className="ai-chat-content">{source.content}</p>
              </div>
            ))}
          </div>
        ) : null}
      </ModalDialog>
    </div>
  );
}
