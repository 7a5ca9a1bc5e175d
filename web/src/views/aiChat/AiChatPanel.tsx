// The AI chat side panel: the open document's conversations, the provider
// and model, the conversation with its live reply and approvals, and the
// composer with its draft, images and dictation. Closing it keeps runs
// going; the run manager stops them only when no chat view is left.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore } from "react";
import type { ConversationMessage, ConversationProvider } from "../../model/conversations";
import { useChatRuns, useConversationJob, type ChatJob, type ChatRunManager, type Execution } from "../../stores/chatRuns";
import type { ConversationHandle, ConversationListEntry, ConversationRef, ConversationStore } from "../../stores/conversations";
import type { ReplyResultKind, ReplySource, ReplyToSave, SavedReply } from "../../stores/aiReplies";
import type { ApprovalStore } from "../../stores/automation";
import { DictationControls } from "../../ui/voice";
import type { DocumentStore } from "../../stores/documentStore";
import { AiOverviewDialog, type OverviewRepository } from "./AiOverviewDialog";
import { ApprovalCards } from "./ApprovalCards";
import { ChatLog } from "./ChatLog";
import { ChatOptions } from "./ChatOptions";
import { CodingDialog } from "./coding/CodingDialog";
import { UNAVAILABLE_WORKSPACE, type CodingWorkspacePort } from "./coding/codingWorkspace";
import { Composer, MAX_DRAFT_CHARS } from "./Composer";
import { delegate } from "./delegate";
import { relatedChats, type DelegationPlan } from "./delegation";
import { DelegationDialog, type SourceDocument } from "./DelegationDialog";
import type { OverviewDocument } from "./overview";
import { OwnerDrafts } from "./ownerDrafts";
import { ProviderBar, providerAvailable, type Choice } from "./ProviderBar";
import { EFFORT_TOOLTIPS, effortLabel, hasEffort, offeredEfforts } from "./providers";
import { useAttachments, type ChatImagePort } from "./useAttachments";
import "./aiChat.css";

export { MAX_DRAFT_CHARS };
const DEFAULT_CHOICE: Choice = { provider: "openai", model: "", effort: "auto" };
const NOT_EDITABLE = "Create or open an editable conversation on a saved document first.";
const NOT_READY = "Install and sign in to the selected provider CLI, then enable AI control.";
const SEND_FAILED = "The message could not be sent. Your draft is available to try again.";
const REFERENCE_TOO_LONG = "This reference would exceed the message limit. Shorten your draft to add it.";
const REFERENCE_NO_CHAT = "Couldn't start a chat for this reference. Choose New chat and try again.";
export const CLOSE_ANIMATION_MS = 300;
export const UNDO_MS = 6_500;

export interface AiChatPanelProps {
  open: boolean;
  onClose(): void;
  /** The saved document that owns the chats; null while it is unsaved. */
  ownerPath: string | null;
  conversations: ConversationStore;
  runs: ChatRunManager;
  /** Set when the host saves replies into the owner document. */
  onSaveResult?(kind: ReplyResultKind, selection: ReplyToSave): Promise<SavedReply>;
  /** Opens the chat a reply came from. */
  onOpenSource?(source: ReplySource): void;
  images?: ChatImagePort;
  approvals?: Pick<ApprovalStore, "pendingApprovals" | "subscribeApprovals" | "settleApproval">;
  codingWorkspace?: CodingWorkspacePort;
  openUrl?(url: string): Promise<unknown>;
  onOpenTranscript?(path: string): void;
  onOpenOverview?(): void;
  /** With both, "All conversations" opens the overview of these documents' chats. */
  repository?: OverviewRepository & Pick<DocumentStore, "retain">;
  overviewDocuments?: readonly OverviewDocument[];
  /** The Projects the overview filters by. */
  overviewProjects?: readonly { id: string; name: string }[];
  /** Opens a conversation of another document: the host makes that document current. */
  onOpenConversation?(ownerPath: string, id: string): void;
  onOpenCanvas?(ownerPath: string): void;
  onOpenJob?(job: ChatJob): void;
  getCanvasContext?(): { ownerPath?: string } | null | undefined;
  onSelectionChange?(selection: { ownerPath: string | null; provider: ConversationProvider; model: string }): void;
  onCenterOverlayChange?(shown: boolean): void;
  /** Open that conversation of that owner, once per nonce. */
  conversationRequest?: { ownerPath: string; id: string; nonce: number } | null;
  /** Add a reference to the draft, once per nonce. */
  draftRequest?: { ownerPath: string; text: string; nonce: number } | null;
  sourceDocuments?: readonly SourceDocument[];
  readSource?(path: string): Promise<string>;
}

const ACTIVE = new Set(["queued", "running", "stopping"]);
const isActive = (job: ChatJob | undefined): job is ChatJob => !!job && ACTIVE.has(job.state);
const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const ownerName = (path: string) => fileName(path).replace(/\.(md|markdown)$/i, "");
const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
const NONE: readonly never[] = [];
const NO_APPROVALS = { pendingApprovals: () => NONE, subscribeApprovals: () => () => undefined, settleApproval: () => undefined };

function entryLabel(entry: ConversationListEntry): string {
  const suffix = entry.missing ? " · Missing" : entry.recoverable ? " · Recover" : entry.archived ? " · Archived" : entry.readonly ? " · Read only" : "";
  return entry.title + suffix;
}

// Choices made this session, by conversation id or owner path.
const choices = new Map<string, Choice>();
// The last conversation opened per owner.
const lastOpened = new Map<string, string>();
// Drafts written before a conversation exists, per owner.
const ownerDrafts = new OwnerDrafts();
// The execution profile per conversation document.
const profiles = new Map<string, Execution>();

const saveChoice = (conversations: ConversationStore, ref: ConversationRef, next: Choice) =>
  conversations
    .update(ref, (c) => {
      c.provider = next.provider;
      c.model = next.model;
      c.effort = next.effort;
    })
    .catch(() => undefined);

/** Kept mounted for the closing animation, inert meanwhile. */
function useClosing(open: boolean): boolean {
  const [closing, setClosing] = useState(false);
  const wasOpen = useRef(open);
  useEffect(() => {
    if (wasOpen.current && !open && !reducedMotion()) {
      setClosing(true);
      const timer = setTimeout(() => setClosing(false), CLOSE_ANIMATION_MS);
      wasOpen.current = open;
      return () => clearTimeout(timer);
    }
    wasOpen.current = open;
    setClosing(false);
    return undefined;
  }, [open]);
  return closing;
}

export function AiChatPanel(props: AiChatPanelProps) {
  const { open, onClose, ownerPath, conversations, runs, onSaveResult, onOpenSource } = props;
  const snapshot = useChatRuns(runs);
  const approvalStore = props.approvals ?? NO_APPROVALS;
  const pendingApprovals = useSyncExternalStore((l) => approvalStore.subscribeApprovals(l), () => approvalStore.pendingApprovals());
  // Conversation handles are read fresh on every change of their documents.
  const [, changed] = useReducer((n: number) => n + 1, 0);
  useEffect(() => conversations.subscribe(changed), [conversations]);
  const [entries, setEntries] = useState<ConversationListEntry[]>([]);
  const [ref, setRef] = useState<ConversationRef | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  // The owner whose conversations are listed and opened: requests wait for it.
  const [readyOwner, setReadyOwner] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  const [choice, setChoice] = useState<Choice>(DEFAULT_CHOICE);
  // Counts the user's choices: one made while the owner's chats load is
  // kept over the saved choice of the chat the load then opens.
  const choiceCount = useRef(0);
  const choiceNow = useRef(choice);
  choiceNow.current = choice;
  const [followSignal, setFollowSignal] = useState(0);
  const [focusSignal, setFocusSignal] = useState(0);
  const [showArchived, setShowArchived] = useState(false);
  const [draftUnsaved, setDraftUnsaved] = useState(false);
  const [undo, setUndo] = useState<{ ref: ConversationRef; archived: boolean } | null>(null);
  const [dialog, setDialog] = useState<"delegate" | "coding" | "overview" | null>(null);
  const creating = useRef<Promise<ConversationHandle> | null>(null);
  // Shown while a chat is being made: its draft is about to change owner.
  const [creatingChat, setCreatingChat] = useState(false);
  const handledNonces = useRef({ conversation: -1, draft: -1 });
  const closing = useClosing(open);
  // The owner of now, for a send that waited on a new chat meanwhile.
  const ownerNow = useRef(ownerPath);
  ownerNow.current = ownerPath;

  let handle: ConversationHandle | null = null;
  try {
    handle = ref ? conversations.current(ref) : null;
  } catch {
    handle = null;
  }
  const conversation = handle?.conversation ?? null;
  const editable = !!conversation && !handle!.readonly && !conversation.archived;
  const job = useConversationJob(runs, ref?.documentId ?? null);
  const running = isActive(job);
  const choiceKey = conversation?.id ?? ownerPath ?? "";
  const execution = ref ? profiles.get(ref.documentId) : undefined;
  const attachments = useAttachments(ownerPath, conversation?.id ?? "", props.images);
  // Before its first message a chat may have no conversation yet: dictation
  // then fills the owner's unsent draft, under a key of its own. While a
  // chat is being made there is none: the new chat's key would end a
  // dictation started meanwhile.
  const draftOwnerKey = useMemo(() => (ownerPath ? `draft:${crypto.randomUUID()}` : ""), [ownerPath]);
  const dictationOwnerKey = running || creatingChat ? "" : editable && ref ? ref.documentId : !conversation ? draftOwnerKey : "";

  // ---- reporting to the host

  const { onSelectionChange, onCenterOverlayChange } = props;
  useEffect(() => onSelectionChange?.({ ownerPath, provider: choice.provider, model: choice.model }), [onSelectionChange, ownerPath, choice.provider, choice.model]);
  const overlay = open && (dialog !== null || undo !== null);
  useEffect(() => onCenterOverlayChange?.(overlay), [onCenterOverlayChange, overlay]);
  useEffect(() => {
    if (open) return;
    setDialog(null);
    setUndo(null);
  }, [open]);
  useEffect(() => {
    if (!undo) return;
    const timer = setTimeout(() => setUndo(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undo]);

  // ---- opening conversations

  /** `choicesBefore`: the choice count when a load began that opens this chat. */
  const openConversation = useCallback(
    async (owner: string, id: string, choicesBefore?: number) => {
      const opened = await conversations.open(owner, id);
      lastOpened.set(owner, id);
      const openedRef = { ownerDocumentId: opened.ownerDocumentId, documentId: opened.documentId };
      setRef(openedRef);
      const c = opened.conversation;
      setDraft(c?.draft ?? "");
      if (choicesBefore !== undefined && choiceCount.current !== choicesBefore) {
        choices.set(id, choiceNow.current);
        if (c && !opened.readonly && !c.archived) void saveChoice(conversations, openedRef, choiceNow.current);
      } else setChoice(choices.get(id) ?? (c ? { provider: c.provider ?? "openai", model: c.model ?? "", effort: c.effort ?? "auto" } : DEFAULT_CHOICE));
      if (opened.readonly) setError("This conversation cannot be read safely.");
      return opened;
    },
    [conversations],
  );

  const relist = useCallback(async (owner: string) => setEntries(await conversations.list(owner)), [conversations]);

  useEffect(() => {
    if (!open) return;
    let live = true;
    setRef(null);
    setError(null);
    setEntries([]);
    setReadyOwner(null);
    if (!ownerPath) return;
    setDraft(ownerDrafts.get(ownerPath));
    setChoice(choices.get(ownerPath) ?? DEFAULT_CHOICE);
    setLoading(true);
    const choicesBefore = choiceCount.current;
    void (async () => {
      try {
        await conversations.flushDrafts();
        const listed = await conversations.list(ownerPath);
        if (!live) return;
        setEntries(listed);
        const usable = (e: ConversationListEntry) => !e.archived && !e.missing && !e.recoverable;
        const target = listed.find((e) => e.id === lastOpened.get(ownerPath)) ?? listed.find(usable);
        if (target) await openConversation(ownerPath, target.id, choicesBefore);
      } catch (failure) {
        if (live) setError(failure instanceof Error ? failure.message : "The conversation could not be opened.");
      } finally {
        if (live) {
          setLoading(false);
          setReadyOwner(ownerPath);
        }
      }
    })();
    return () => {
      live = false;
    };
  }, [open, ownerPath, conversations, openConversation]);

  // The host asks for one conversation of the current owner.
  const request = props.conversationRequest;
  useEffect(() => {
    if (!open || readyOwner !== ownerPath || !request || request.ownerPath !== ownerPath || handledNonces.current.conversation === request.nonce) return;
    handledNonces.current.conversation = request.nonce;
    void openConversation(request.ownerPath, request.id).catch(() => setError("The conversation could not be opened."));
  }, [open, readyOwner, request, ownerPath, openConversation]);

  // ---- choices

  const remember = (next: Choice) => {
    choiceCount.current += 1;
    choiceNow.current = next;
    setChoice(next);
    if (choiceKey) choices.set(choiceKey, next);
    if (ref && editable) void saveChoice(conversations, ref, next);
  };
  const providerStatus = snapshot.providers.find((p) => p.provider === choice.provider);
  const efforts = useMemo(() => offeredEfforts(providerStatus, choice.model), [providerStatus, choice.model]);

  // ---- drafts

  const changeDraft = (text: string) => {
    setDraft(text);
    if (ref && editable) {
      void conversations.queueDraft(ref, text).then(
        () => setDraftUnsaved(false),
        () => {
          setDraftUnsaved(true);
          setError("The conversation could not be saved. Your edits are retained for recovery.");
        },
      );
    }
    else if (ownerPath) ownerDrafts.set(ownerPath, text, props.repository);
  };

  const close = () => {
    void conversations.flushDrafts().catch(() => undefined);
    onClose();
  };

  // ---- new chat and sending

  const createConversation = async (owner: string, initialDraft: string): Promise<ConversationHandle> => {
    if (creating.current) throw new Error("Wait for the current conversation to finish saving.");
    setCreatingChat(true);
    creating.current = conversations.create(owner, "New chat", { draft: initialDraft, ...choice });
    try {
      const created = await creating.current;
      lastOpened.set(owner, created.conversation!.id);
      ownerDrafts.delete(owner);
      await relist(owner);
      setRef({ ownerDocumentId: created.ownerDocumentId, documentId: created.documentId });
      return created;
    } finally {
      creating.current = null;
      setCreatingChat(false);
    }
  };

  const newChat = async () => {
    if (!ownerPath) return;
    setError(null);
    // Cleared at once: text typed while the chat is being created is kept.
    setDraft("");
    setCreatingChat(true);
    try {
      await conversations.flushDrafts();
      await createConversation(ownerPath, "");
    } catch {
      setError("The conversation could not be created. Open the owner's folder in Velmar and try again.");
    } finally {
      setCreatingChat(false);
    }
  };

  const ready = !snapshot.loading && snapshot.mcpEnabled && providerAvailable(snapshot, choice.provider);
  const hasContent = draft.trim() !== "" || attachments.images.length > 0;
  const canSend = ready && !running && !attachments.preparing && (editable || (!conversation && !!ownerPath)) && hasContent;

  const send = async () => {
    setError(null);
    const text = draft;
    const images = attachments.images;
    if (!ownerPath || (conversation && !editable)) return setError(NOT_EDITABLE);
    if (!ready) return setError(NOT_READY);
    const owner = ownerPath;
    try {
      let target = ref && conversation ? ref : null;
      if (!target) {
        const created = await createConversation(owner, text);
        if (owner !== ownerNow.current) throw new Error("The selected document changed. Open its conversation before sending.");
        target = { ownerDocumentId: created.ownerDocumentId, documentId: created.documentId };
      }
      await conversations.flushDrafts(target.documentId);
      const canvas = props.getCanvasContext?.();
      const sent = runs.enqueue({
        ref: target,
        provider: choice.provider,
        model: choice.model,
        text,
        effort: choice.effort,
        images,
        execution: profiles.get(target.documentId),
        ...(canvas && canvas.ownerPath === owner ? { canvasContext: canvas } : {}),
      });
      setFollowSignal((n) => n + 1);
      await sent;
      attachments.sent(images);
      setDraft((current) => (current === text ? "" : current));
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : SEND_FAILED);
    }
  };

  // The host adds a reference to the draft, once per nonce.
  const reference = props.draftRequest;
  useEffect(() => {
    if (!open || readyOwner !== ownerPath || running || !reference || reference.ownerPath !== ownerPath || handledNonces.current.draft === reference.nonce) return;
    handledNonces.current.draft = reference.nonce;
    void (async () => {
      let base = draft;
      if (!editable) {
        try {
          await createConversation(reference.ownerPath, "");
          base = "";
        } catch {
          return setError(REFERENCE_NO_CHAT);
        }
      }
      const next = base === "" ? reference.text : `${base}\n\n${reference.text}`;
      if (next.length > MAX_DRAFT_CHARS) return setError(REFERENCE_TOO_LONG);
      setError(null);
      changeDraft(next);
      setFocusSignal((n) => n + 1);
    })();
  });

  const replySource = (message: ConversationMessage): ReplySource | null =>
    ref && handle && conversation
      ? {
          ownerPath: conversations.resolveOwnerPath(ref),
          conversationPath: handle.path,
          conversationId: conversation.id,
          messageId: message.id,
          title: conversation.title,
          ownerDocumentId: ref.ownerDocumentId,
          documentId: ref.documentId,
        }
      : null;

  const saveReply = async (kind: ReplyResultKind, message: ConversationMessage): Promise<string> => {
    const source = replySource(message);
    if (!onSaveResult || !source || !ownerPath) throw new Error("The result could not be saved. The source reply is preserved.");
    const saved = await onSaveResult(kind, { source, content: message.content, ...(message.status ? { status: message.status } : {}) });
    return saved.path ? fileName(saved.path) : "";
  };

  const openSource = (message: ConversationMessage) => {
    const source = replySource(message);
    if (source) onOpenSource?.(source);
  };

  const continueReply = async (replyId: string) => {
    if (!ref) return;
    setFollowSignal((n) => n + 1);
    try {
      await runs.continueReply({ ref, provider: choice.provider, model: choice.model, effort: choice.effort, replyId, execution: profiles.get(ref.documentId) });
    } catch {
      setError("The reply could not be continued. Your saved reply and draft are still available.");
    }
  };

  // ---- chat options

  const rename = async (title: string) => {
    if (!ref || !ownerPath) return;
    try {
      await conversations.updateNow(ref, (c) => {
        c.title = title;
      });
      await relist(ownerPath);
    } catch {
      setError("The title could not be saved.");
    }
  };

  const archive = async (target: ConversationRef, archived: boolean, undoing: boolean) => {
    if (!ownerPath) return;
    try {
      await conversations.updateNow(target, (c) => {
        if (undoing && c.archived === archived) throw new Error("The archive state changed.");
        c.archived = archived;
      });
      setUndo(undoing ? null : { ref: target, archived });
      await relist(ownerPath);
    } catch {
      setUndo(null);
      setError(undoing ? "The conversation's archive state could not be restored." : "The conversation could not be archived.");
    }
  };

  const openRelated = async (id: string, missing: string) => {
    if (!ownerPath) return;
    try {
      await openConversation(ownerPath, id);
    } catch {
      setError(missing);
    }
  };

  const runDelegation = async (plan: DelegationPlan) => {
    if (!ref) return;
    const child = await delegate({ conversations, runs }, ref, plan, choice);
    setDialog(null);
    const id = childId(child);
    if (ownerPath && id !== null) await openConversation(ownerPath, id);
  };

  /** The id of a child conversation to open; null once the reason it cannot be read is shown. */
  const childId = (child: ConversationRef): string | null => {
    try {
      return conversations.conversation(child).id;
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      return null;
    }
  };

  const setProfile = (next: { profile: "document-assistant" } | { profile: "coding"; projectToken: string }) => {
    if (!ref || running) return;
    if (next.profile === "coding") {
      profiles.set(ref.documentId, next);
      remember({ provider: "openai", model: "", effort: "auto" });
    } else {
      profiles.delete(ref.documentId);
    }
    setDialog(null);
  };

  // ---- what shows

  const placeholder = !ownerPath
    ? "Open a saved document first"
    : conversation && !editable
      ? "Create or open an active conversation"
      : !providerAvailable(snapshot, choice.provider)
        ? "Set up a provider to start chatting"
        : !snapshot.mcpEnabled
          ? "Enable AI control to start chatting"
          : "Ask about your documents, or describe a change…";
  const draftState = attachments.images.length
    ? "Image selection saved on Send"
    : ref && editable
      ? conversations.draftPending(ref.documentId)
        ? "Saving draft…"
        : draftUnsaved
          ? "Draft needs saving"
          : "Draft saved"
      : "Draft not saved until Send";
  // Ready to write: set up, with an editable chat or one that sending makes.
  const composerReady = ready && !!ownerPath && (editable || !conversation);
  const hint = composerReady ? draftState : !ownerPath ? "Open a saved document to begin" : !ready ? "Finish setup above to start chatting" : "Choose New chat to begin";
  const others = snapshot.jobs.filter((j) => isActive(j) && j.owner.documentId !== ref?.documentId);
  const replyText = conversation?.messages.findLast((m) => m.role === "assistant" && m.status === "completed")?.content;
  const chatApprovals = pendingApprovals.filter((a) => a.requestId !== undefined);
  const waitingApproval = running && chatApprovals.some((a) => a.requestId === job.requestId);
  const related = conversation ? relatedChats(conversation) : { parent: null, children: [] };
  const titleOf = (id: string) => entries.find((e) => e.id === id)?.title ?? id.slice(0, 8);

  if (!open && !closing) return null;
  return (
    <section
      className={`ai-chat-panel${closing ? " ai-chat-panel--closing" : ""}`}
      aria-label="AI chat"
      inert={closing}
      onKeyDown={(event) => event.key === "Escape" && dialog === null && close()}
    >
      <header className="ai-chat-header">
        <h2>AI chat</h2>
        <button type="button" disabled={loading || !ownerPath} onClick={() => void newChat()}>
          New chat
        </button>
        <button type="button" title="Close (Esc)" onClick={close}>
          Close
        </button>
      </header>
      {/* Scrolls on its own when the window is short, so the log and the composer keep their place. */}
      <div className="ai-chat-top">
        <ProviderBar
          runs={snapshot}
          choice={choice}
          locked={running}
          codingOnly={execution?.profile === "coding"}
          onProvider={(provider: ConversationProvider) => !running && remember({ provider, model: "", effort: "auto" })}
          onModel={(model) => remember({ ...choice, model, effort: "auto" })}
          onSignIn={() => void runs.login(choice.provider)}
          onRefresh={() => {
            void runs.refresh();
            if (ownerPath) void relist(ownerPath).catch(() => undefined);
          }}
          onEnableControl={() => void runs.enableControl()}
          {...(props.openUrl ? { openUrl: props.openUrl } : {})}
        />
        <div className="ai-chat-owner" title={ownerPath ?? undefined}>
          {ownerPath ? ownerName(ownerPath) : "Open a saved document to own your conversations"}
        </div>
        {ownerPath ? (
          <div className="ai-chat-row">
            <label className="ai-chat-conversations">
              Saved conversation
              <select
                value={conversation?.id ?? ""}
                onChange={(event) => {
                  const chosen = entries.find((e) => e.id === event.target.value);
                  if (!chosen) return;
                  if (chosen.missing) return setError(chosen.error || "This conversation file is missing.");
                  void openConversation(ownerPath, chosen.id).catch(() => setError("The conversation could not be opened."));
                }}
              >
                <option value="">{entries.length === 0 ? "New conversation" : "Choose a conversation"}</option>
                {entries
                  .filter((e) => showArchived || !e.archived || e.id === conversation?.id)
                  .map((entry) => (
                    <option key={entry.id} value={entry.id}>
                      {entryLabel(entry)}
                    </option>
                  ))}
              </select>
            </label>
            <ChatOptions
              title={conversation && !handle!.readonly ? conversation.title : null}
              archived={!!conversation?.archived}
              editable={editable}
              showArchived={showArchived}
              onShowArchived={setShowArchived}
              {...(props.onOpenOverview
                ? { onOpenOverview: props.onOpenOverview }
                : props.repository && props.overviewDocuments
                  ? { onOpenOverview: () => setDialog("overview") }
                  : {})}
              {...(props.onOpenCanvas ? { onOpenCanvas: () => props.onOpenCanvas!(ownerPath) } : {})}
              onDelegate={() => setDialog("delegate")}
              onCoding={() => setDialog("coding")}
              onRename={(title) => void rename(title)}
              onArchive={(archived) => ref && void archive(ref, archived, false)}
              {...(props.onOpenTranscript && handle ? { onOpenMarkdown: () => props.onOpenTranscript!(handle!.path) } : {})}
            />
          </div>
        ) : null}
        {related.parent || related.children.length ? (
          <div className="ai-chat-related">
            {related.parent ? (
              <button type="button" onClick={() => void openRelated(related.parent!.id, "The parent conversation is missing. Keep the owner and companion together.")}>
                Open parent chat
              </button>
            ) : null}
            {related.children.map((child) => (
              <button key={child.id} type="button" onClick={() => void openRelated(child.id, "The child conversation is missing. Keep the owner and companion together.")}>
                {`Open child · ${titleOf(child.id)}`}
              </button>
            ))}
          </div>
        ) : null}
        {execution?.profile === "coding" ? <p className="ai-chat-note">Codex coding profile · isolated project copy · review before Apply</p> : null}
      </div>
      {conversation ? (
        <ChatLog
          conversation={conversation}
          job={job}
          editable={editable}
          ownerFileName={ownerPath ? fileName(ownerPath) : ""}
          ownerPath={ownerPath ?? ""}
          images={props.images}
          waitingApproval={waitingApproval}
          onSave={onSaveResult ? saveReply : undefined}
          onOpenSource={onOpenSource ? openSource : undefined}
          onContinue={continueReply}
          onSuggestion={(text) => changeDraft(text)}
          followSignal={followSignal}
        />
      ) : null}
      <ApprovalCards
        approvals={chatApprovals}
        jobs={snapshot.jobs}
        onAllow={(id) => approvalStore.settleApproval(id, true)}
        onDecline={(id) => approvalStore.settleApproval(id, false)}
        onOpenChat={(target) => props.onOpenJob?.(target)}
      />
      {others.length > 0 ? (
        <ul className="ai-chat-other-runs">
          {others.map((other) => (
            <li key={other.requestId}>
              <button type="button" className="ai-chat-open-job" onClick={() => props.onOpenJob?.(other)}>
                {other.title} · {fileName(other.owner.ownerPath)}
              </button>{" "}
              {other.state === "queued" ? "Waiting" : other.state === "stopping" ? "Stopping" : "Working"}
              <button type="button" aria-label={`Stop ${other.title}`} onClick={() => runs.stop(other.requestId)}>
                Stop
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {error || attachments.error ? (
        <p role="alert" className="ai-chat-error">
          {error ?? attachments.error}
        </p>
      ) : null}
      {undo ? (
        <div className="ai-chat-undo" role="status">
          {undo.archived ? "Conversation archived" : "Conversation restored"}
          <button type="button" onClick={() => void archive(undo.ref, !undo.archived, true)}>
            Undo
          </button>
        </div>
      ) : null}
      <Composer
        draft={draft}
        onDraft={changeDraft}
        placeholder={placeholder}
        canSend={canSend}
        running={running}
        onSend={() => void send()}
        onStop={() => job && runs.stop(job.requestId)}
        images={attachments.images}
        preparing={attachments.preparing}
        canAttach={!!props.images && !!ownerPath && (editable || !conversation)}
        onAttach={(files) => void attachments.attach(files)}
        onRemoveImage={attachments.remove}
        hint={hint}
        focusSignal={focusSignal}
        effort={
          hasEffort(choice.provider) ? (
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
          ) : null
        }
        voice={
          <DictationControls
            ownerKey={dictationOwnerKey}
            onText={(text) => changeDraft(draft ? `${draft}\n${text}` : text)}
            {...(replyText ? { replyText } : {})}
          />
        }
      />
      {dialog === "delegate" && conversation && ref ? (
        <DelegationDialog
          parent={conversation}
          parentDocumentId={ref.documentId}
          editable={editable}
          sourceDocuments={props.sourceDocuments ?? []}
          {...(props.readSource ? { readSource: props.readSource } : {})}
          onDelegate={runDelegation}
          onOpenChild={(child) => {
            setDialog(null);
            const id = childId(child);
            if (ownerPath && id !== null) void openRelated(id, "The child conversation is missing. Keep the owner and companion together.");
          }}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === "overview" && props.repository && props.overviewDocuments ? (
        <AiOverviewDialog
          documents={props.overviewDocuments}
          {...(props.overviewProjects ? { projects: props.overviewProjects } : {})}
          conversations={conversations}
          repository={props.repository}
          jobs={snapshot.jobs}
          onOpen={async (entry) => {
            if (entry.ownerPath === ownerPath) await openConversation(entry.ownerPath, entry.conversationId);
            else if (props.onOpenConversation) props.onOpenConversation(entry.ownerPath, entry.conversationId);
            else throw new Error("The source conversation could not be opened.");
          }}
          {...(props.onOpenTranscript ? { onOpenTranscript: (entry) => props.onOpenTranscript!(entry.conversationPath) } : {})}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === "coding" && handle && ref && ownerPath ? (
        <CodingDialog
          ownerName={fileName(ownerPath)}
          owner={{
            ownerDocumentId: ref.ownerDocumentId,
            documentId: ref.documentId,
            conversationId: conversation!.id,
            ownerPath,
            conversationPath: handle.path,
          }}
          token={execution?.profile === "coding" ? execution.projectToken : null}
          port={props.codingWorkspace ?? UNAVAILABLE_WORKSPACE}
          coding={execution?.profile === "coding"}
          locked={running}
          onProfile={setProfile}
          onStopRun={() => execution?.profile === "coding" && job && isActive(job) && runs.stop(job.requestId)}
          {...(props.openUrl ? { openUrl: props.openUrl } : {})}
          onClose={() => setDialog(null)}
        />
      ) : null}
    </section>
  );
}

