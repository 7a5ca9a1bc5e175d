// The AI chat side panel: the open document's conversations, the provider
// and model, the conversation with its live reply, and the composer with
// its draft and dictation. Closing it keeps runs going; the run manager
// stops them only when no chat view is left.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import type { ConversationMessage, ConversationProvider } from "../../model/conversations";
import type { ChatRunManager, ChatJob } from "../../stores/chatRuns";
import type { ConversationHandle, ConversationListEntry, ConversationRef, ConversationStore } from "../../stores/conversations";
import type { AiReplySaver, ReplyResultKind } from "../../stores/aiReplies";
import { DictationControls } from "../../ui/voice";
import { ChatLog } from "./ChatLog";
import { ProviderBar, providerAvailable, type Choice } from "./ProviderBar";
import { EFFORT_TOOLTIPS, effortLabel, hasEffort, offeredEfforts } from "./providers";
import "./aiChat.css";

export const MAX_DRAFT_CHARS = 32_000;
const DEFAULT_CHOICE: Choice = { provider: "openai", model: "", effort: "auto" };
const NOT_EDITABLE = "Create or open an editable conversation on a saved document first.";
const NOT_READY = "Install and sign in to the selected provider CLI, then enable AI control.";
const SEND_FAILED = "The message could not be sent. Your draft is available to try again.";

export interface AiChatPanelProps {
  open: boolean;
  onClose(): void;
  /** The saved document that owns the chats; null while it is unsaved. */
  ownerPath: string | null;
  conversations: ConversationStore;
  runs: ChatRunManager;
  saver?: AiReplySaver;
}

const ACTIVE = new Set(["queued", "running", "stopping"]);
const isActive = (job: ChatJob | undefined): job is ChatJob => !!job && ACTIVE.has(job.state);
const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const ownerName = (path: string) => fileName(path).replace(/\.(md|markdown)$/i, "");

function entryLabel(entry: ConversationListEntry): string {
  const suffix = entry.missing ? " · Missing" : entry.recoverable ? " · Recover" : entry.archived ? " · Archived" : entry.readonly ? " · Read only" : "";
  return entry.title + suffix;
}

// Choices made this session, by conversation id or owner path.
const choices = new Map<string, Choice>();
// The last conversation opened per owner.
const lastOpened = new Map<string, string>();
// Drafts written before a conversation exists, per owner.
const ownerDrafts = new Map<string, string>();

export function AiChatPanel({ open, onClose, ownerPath, conversations, runs, saver }: AiChatPanelProps) {
  useEffect(() => runs.mount(), [runs]);
  const snapshot = useSyncExternalStore((l) => runs.subscribe(l), () => runs.getSnapshot());
  // Conversation handles are read fresh on every change of their documents.
  const [, changed] = useReducer((n: number) => n + 1, 0);
  useEffect(() => conversations.subscribe(changed), [conversations]);
  const [entries, setEntries] = useState<ConversationListEntry[]>([]);
  const [ref, setRef] = useState<ConversationRef | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [draft, setDraft] = useState("");
  const [choice, setChoice] = useState<Choice>(DEFAULT_CHOICE);
  const [followSignal, setFollowSignal] = useState(0);
  const creating = useRef<Promise<ConversationHandle> | null>(null);
  const composer = useRef<HTMLTextAreaElement>(null);

  let handle: ConversationHandle | null = null;
  try {
    handle = ref ? conversations.current(ref) : null;
  } catch {
    handle = null;
  }
  const conversation = handle?.conversation ?? null;
  const editable = !!conversation && !handle!.readonly && !conversation.archived;
  const job = ref ? snapshot.jobs.findLast((j) => j.owner.documentId === ref.documentId) : undefined;
  const running = isActive(job);
  const choiceKey = conversation?.id ?? ownerPath ?? "";

  // ---- opening conversations

  const openConversation = useCallback(
    async (owner: string, id: string) => {
      const opened = await conversations.open(owner, id);
      lastOpened.set(owner, id);
      setRef({ ownerDocumentId: opened.ownerDocumentId, documentId: opened.documentId });
      const c = opened.conversation;
      setDraft(c?.draft ?? "");
      setChoice(choices.get(id) ?? (c ? { provider: c.provider ?? "openai", model: c.model ?? "", effort: c.effort ?? "auto" } : DEFAULT_CHOICE));
      if (opened.readonly) setError("This conversation cannot be read safely.");
    },
    [conversations],
  );

  useEffect(() => {
    if (!open) return;
    let live = true;
    setRef(null);
    setError(null);
    setEntries([]);
    if (!ownerPath) return;
    setDraft(ownerDrafts.get(ownerPath) ?? "");
    setChoice(choices.get(ownerPath) ?? DEFAULT_CHOICE);
    setLoading(true);
    void (async () => {
      try {
        await conversations.flushDrafts();
        const listed = await conversations.list(ownerPath);
        if (!live) return;
        setEntries(listed);
        const usable = (e: ConversationListEntry) => !e.archived && !e.missing && !e.recoverable;
        const target = listed.find((e) => e.id === lastOpened.get(ownerPath)) ?? listed.find(usable);
        if (target) await openConversation(ownerPath, target.id);
      } catch (failure) {
        if (live) setError(failure instanceof Error ? failure.message : "The conversation could not be opened.");
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [open, ownerPath, conversations, openConversation]);

  // ---- choices

  const remember = (next: Choice) => {
    setChoice(next);
    if (choiceKey) choices.set(choiceKey, next);
    if (ref && editable) {
      conversations
        .update(ref, (c) => {
          c.provider = next.provider;
          c.model = next.model;
          c.effort = next.effort;
        })
        .catch(() => undefined);
    }
  };
  const providerStatus = snapshot.providers.find((p) => p.provider === choice.provider);
  const efforts = useMemo(() => offeredEfforts(providerStatus, choice.model), [providerStatus, choice.model]);

  // ---- drafts

  const changeDraft = (text: string) => {
    setDraft(text);
    if (ref && editable) void conversations.queueDraft(ref, text).catch(() => setError("The conversation could not be saved. Your edits are retained for recovery."));
    else if (ownerPath) ownerDrafts.set(ownerPath, text);
  };

  const close = () => {
    void conversations.flushDrafts().catch(() => undefined);
    onClose();
  };

  // ---- new chat and sending

  const createConversation = async (owner: string, initialDraft: string): Promise<ConversationHandle> => {
    if (creating.current) throw new Error("Wait for the current conversation to finish saving.");
    creating.current = conversations.create(owner, "New chat", { draft: initialDraft, ...choice });
    try {
      const created = await creating.current;
      lastOpened.set(owner, created.conversation!.id);
      ownerDrafts.delete(owner);
      setEntries(await conversations.list(owner));
      setRef({ ownerDocumentId: created.ownerDocumentId, documentId: created.documentId });
      return created;
    } finally {
      creating.current = null;
    }
  };

  const newChat = async () => {
    if (!ownerPath) return;
    setError(null);
    // Cleared at once: text typed while the chat is being created is kept.
    setDraft("");
    try {
      await conversations.flushDrafts();
      await createConversation(ownerPath, "");
    } catch {
      setError("The conversation could not be created. Open the owner's folder in Velmar and try again.");
    }
  };

  const ready = !snapshot.loading && snapshot.mcpEnabled && providerAvailable(snapshot, choice.provider);
  const canSend = ready && !running && (editable || (!conversation && !!ownerPath)) && draft.trim() !== "";

  const send = async () => {
    setError(null);
    const text = draft;
    if (!ownerPath || (conversation && !editable)) return setError(NOT_EDITABLE);
    if (!ready) return setError(NOT_READY);
    const owner = ownerPath;
    try {
      let target = ref && conversation ? ref : null;
      if (!target) {
        const created = await createConversation(owner, text);
        if (owner !== ownerPath) throw new Error("The selected document changed. Open its conversation before sending.");
        target = { ownerDocumentId: created.ownerDocumentId, documentId: created.documentId };
      }
      await conversations.flushDrafts(target.documentId);
      const sent = runs.enqueue({ ref: target, provider: choice.provider, model: choice.model, text, effort: choice.effort });
      setFollowSignal((n) => n + 1);
      await sent;
      setDraft((current) => (current === text ? "" : current));
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : SEND_FAILED);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      if (canSend) void send();
    }
  };

  const saveReply = async (kind: ReplyResultKind, message: ConversationMessage): Promise<string> => {
    if (!saver || !ref || !conversation || !ownerPath) throw new Error("The result could not be saved. The source reply is preserved.");
    const saved = await saver.save(kind, {
      source: {
        ownerPath: conversations.resolveOwnerPath(ref),
        conversationPath: handle!.path,
        conversationId: conversation.id,
        messageId: message.id,
        title: conversation.title,
        ownerDocumentId: ref.ownerDocumentId,
        documentId: ref.documentId,
      },
      content: message.content,
      ...(message.status ? { status: message.status } : {}),
    });
    return saved.path ? fileName(saved.path) : "";
  };

  const continueReply = async (replyId: string) => {
    if (!ref) return;
    setFollowSignal((n) => n + 1);
    try {
      await runs.continueReply({ ref, provider: choice.provider, model: choice.model, effort: choice.effort, replyId });
    } catch {
      setError("The reply could not be continued. Your saved reply and draft are still available.");
    }
  };

  const placeholder = !ownerPath
    ? "Open a saved document first"
    : conversation && !editable
      ? "Create or open an active conversation"
      : !providerAvailable(snapshot, choice.provider)
        ? "Set up a provider to start chatting"
        : !snapshot.mcpEnabled
          ? "Enable AI control to start chatting"
          : "Ask about your documents, or describe a change…";
  const draftState = ref && editable ? (conversations.draftPending(ref.documentId) ? "Saving draft…" : "Draft saved") : "Draft not saved until Send";
  const hint = ready ? draftState : !ownerPath ? "Open a saved document to begin" : !conversation && entries.length > 0 ? "Choose New chat to begin" : "Finish setup above to start chatting";
  const others = snapshot.jobs.filter((j) => isActive(j) && j.owner.documentId !== ref?.documentId);
  const replyText = conversation?.messages.findLast((m) => m.role === "assistant" && m.status === "completed")?.content;

  if (!open) return null;
  return (
    <section className="ai-chat-panel" aria-label="AI chat" onKeyDown={(event) => event.key === "Escape" && close()}>
      <header className="ai-chat-header">
        <h2>AI chat</h2>
        <button type="button" disabled={loading || !ownerPath} onClick={() => void newChat()}>
          New chat
        </button>
        <button type="button" title="Close (Esc)" onClick={close}>
          Close
        </button>
      </header>
      <ProviderBar
        runs={snapshot}
        choice={choice}
        locked={running}
        codingOnly={false}
        onProvider={(provider: ConversationProvider) => !running && remember({ provider, model: "", effort: "auto" })}
        onModel={(model) => remember({ ...choice, model, effort: "auto" })}
        onSignIn={() => void runs.login(choice.provider)}
        onRefresh={() => void runs.refresh()}
        onEnableControl={() => void runs.enableControl()}
      />
      <div className="ai-chat-owner" title={ownerPath ?? undefined}>
        {ownerPath ? ownerName(ownerPath) : "Open a saved document to own your conversations"}
      </div>
      {ownerPath ? (
        <label className="ai-chat-conversations">
          Saved conversation
          <select
            value={conversation?.id ?? ""}
            onChange={(event) => {
              if (event.target.value) void openConversation(ownerPath, event.target.value).catch(() => setError("The conversation could not be opened."));
            }}
          >
            <option value="">{entries.length === 0 ? "New conversation" : "Choose a conversation"}</option>
            {entries
              .filter((e) => !e.archived || e.id === conversation?.id)
              .map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entryLabel(entry)}
                </option>
              ))}
          </select>
        </label>
      ) : null}
      {conversation ? (
        <ChatLog
          conversation={conversation}
          job={job}
          editable={editable}
          ownerName={ownerPath ? ownerName(ownerPath) : ""}
          onSave={saver ? saveReply : undefined}
          onContinue={continueReply}
          onSuggestion={(text) => changeDraft(text)}
          followSignal={followSignal}
        />
      ) : null}
      {others.length > 0 ? (
        <ul className="ai-chat-other-runs">
          {others.map((other) => (
            <li key={other.requestId}>
              {other.title} · {ownerName(other.owner.ownerPath)} · {other.state === "queued" ? "Waiting" : other.state === "stopping" ? "Stopping" : "Working"}
              <button type="button" aria-label={`Stop ${other.title}`} onClick={() => runs.stop(other.requestId)}>
                Stop
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {error ? (
        <p role="alert" className="ai-chat-error">
          {error}
        </p>
      ) : null}
      <div className="ai-chat-composer">
        <textarea
          ref={composer}
          value={draft}
          maxLength={MAX_DRAFT_CHARS}
          placeholder={placeholder}
          aria-label="Message"
          onChange={(event) => changeDraft(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="ai-chat-tools">
          {hasEffort(choice.provider) ? (
            <select
              aria-label="Reasoning effort"
              title={EFFORT_TOOLTIPS[choice.provider]}
              value={choice.effort}
              disabled={running}
              onChange={(event) => remember({ ...choice, effort: event.target.value as Choice["effort"] })}
            >
              {efforts.map((e) => (
                <option key={e} value={e}>
                  {effortLabel(choice.provider, e)}
                </option>
              ))}
              {efforts.includes(choice.effort) ? null : (
                <option value={choice.effort} disabled>
                  {effortLabel(choice.provider, choice.effort)} · unavailable
                </option>
              )}
            </select>
          ) : null}
          <DictationControls
            ownerKey={editable && !running && ref ? ref.documentId : ""}
            onText={(text) => changeDraft(draft ? `${draft} ${text}` : text)}
            {...(replyText ? { replyText } : {})}
          />
          {running ? (
            <button type="button" className="ai-chat-stop" onClick={() => runs.stop(job.requestId)}>
              Stop
            </button>
          ) : (
            <button type="button" className="ai-chat-send" title="Send (Enter)" disabled={!canSend} onClick={() => void send()}>
              Send
            </button>
          )}
        </div>
        <p className="ai-chat-hint" title="Enter to send · Shift+Enter for a new line">
          {hint}
        </p>
      </div>
    </section>
  );
}
