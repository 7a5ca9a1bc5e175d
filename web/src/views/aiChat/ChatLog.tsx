// The conversation as it reads: the newest messages, the reply being
// streamed, what stopped early, and each reply's copy and save actions.
// It follows new text until the user scrolls up.
import { useLayoutEffect, useRef, useState } from "react";
import type { Conversation, ConversationMessage } from "../../model/conversations";
import type { ChatJob } from "../../stores/chatRuns";
import type { ReplyResultKind } from "../../stores/aiReplies";
import { briefText, readDelegationPrompt } from "./delegation";
import { MessageImages } from "./MessageImages";
import { providerInfo } from "./providers";
import type { ChatImagePort } from "./useAttachments";

export const LOG_PAGE = 100;
export const FOLLOW_WITHIN_PX = 24;
const COPIED_MS = 2_000;

export const SUGGESTIONS = ["List my documents", "Summarize the tasks in my current document", "Add a note to this document with today's decisions"];

const SAVE_KINDS: { kind: ReplyResultKind; label: string }[] = [
  { kind: "note", label: "Note" },
  { kind: "task", label: "Task" },
  { kind: "resource", label: "Resource" },
  { kind: "design", label: "Canvas" },
];

export interface ChatLogProps {
  conversation: Conversation;
  job: ChatJob | undefined;
  editable: boolean;
  /** The owner document's file name, as the save actions name it. */
  ownerFileName: string;
  ownerPath: string;
  images?: ChatImagePort;
  /** The run of this conversation waits for an approval. */
  waitingApproval: boolean;
  /** Set when the host can save results. */
  onSave?(kind: ReplyResultKind, message: ConversationMessage): Promise<string>;
  /** Set when the host can open the chat a reply came from. */
  onOpenSource?(message: ConversationMessage): void;
  onContinue(replyId: string): Promise<void>;
  onSuggestion(text: string): void;
  /** Bumped when sending or continuing, to resume following. */
  followSignal: number;
}

const active = (job: ChatJob | undefined) => !!job && (job.state === "queued" || job.state === "running" || job.state === "stopping");

function author(message: ConversationMessage): string {
  if (message.role === "assistant") return message.provider ? providerInfo(message.provider).label : "Assistant";
  return message.role === "user" ? "You" : "System";
}

type ReplyActionsProps = { message: ConversationMessage; ownerFileName: string } & Pick<ChatLogProps, "onSave" | "onOpenSource">;

function ReplyActions({ message, ownerFileName, onSave, onOpenSource }: ReplyActionsProps) {
  const [copied, setCopied] = useState<string | null>(null);
  const [saving, setSaving] = useState<string | null>(null);
  const [result, setResult] = useState<string | null>(null);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(message.content);
      setCopied("Copied");
    } catch {
      setCopied("Couldn’t copy this response. Try again or select its text to copy.");
    }
    setTimeout(() => setCopied(null), COPIED_MS);
  };
  const save = async (kind: ReplyResultKind, label: string) => {
    if (saving || !onSave) return;
    setSaving(`Saving ${kind === "design" ? "creation" : kind}…`);
    setResult(null);
    try {
      const file = await onSave(kind, message);
      setResult(`${kind === "design" ? "Creation" : label} saved to ${ownerFileName}${file ? ` · ${file}` : ""}.`);
    } catch (error) {
      setResult(error instanceof Error && error.message ? error.message : "The result could not be saved. The source reply is preserved.");
    } finally {
      setSaving(null);
    }
  };
  const unfinished = message.status === "failed" || message.status === "interrupted";
  return (
    <div className="ai-chat-reply-actions">
      <button type="button" onClick={() => void copy()}>
        {copied === "Copied" ? "Copied" : "Copy response"}
      </button>
      {onSave && message.content !== "" && message.status !== "pending" ? (
        <span className="ai-chat-save-as">
          Save as
          {SAVE_KINDS.map(({ kind, label }) => (
            <button key={kind} type="button" disabled={saving !== null} title={kind === "design" ? `Save this reply in Canvas on ${ownerFileName}` : `Save this reply as a ${kind} on ${ownerFileName}`} onClick={() => void save(kind, label)}>
              {label}
            </button>
          ))}
          {onOpenSource ? (
            <button type="button" title="Open the chat this reply came from" onClick={() => onOpenSource(message)}>
              Source chat
            </button>
          ) : null}
          {unfinished ? <span className="ai-chat-note">Saves the retained partial reply.</span> : null}
        </span>
      ) : null}
      {saving ?? result ? <span className="ai-chat-save-result">{saving ?? result}</span> : null}
      {copied && copied !== "Copied" ? <span role="alert">{copied}</span> : null}
    </div>
  );
}

export function ChatLog(props: ChatLogProps) {
  const { conversation, job } = props;
  const [pages, setPages] = useState(1);
  const [following, setFollowing] = useState(true);
  const log = useRef<HTMLDivElement>(null);
  const running = active(job);
  const liveReplyId = running ? job!.replyId : null;
  const messages = conversation.messages.filter((m) => !(m.status === "pending" && m.content === "" && m.id !== liveReplyId));
  const shown = messages.slice(-LOG_PAGE * pages);
  const liveText = running ? job!.partialText : "";
  const parentId = (conversation.delegation as { parent?: { id?: string } } | undefined)?.parent?.id;

  useLayoutEffect(() => setFollowing(true), [props.followSignal]);
  useLayoutEffect(() => {
    if (!following || !log.current) return;
    const frame = requestAnimationFrame(() => {
      if (log.current) log.current.scrollTop = log.current.scrollHeight;
    });
    return () => cancelAnimationFrame(frame);
  });

  const showEarlier = () => {
    const el = log.current;
    const fromBottom = el ? el.scrollHeight - el.scrollTop : 0;
    setPages((p) => p + 1);
    requestAnimationFrame(() => {
      if (el) el.scrollTop = el.scrollHeight - fromBottom;
    });
  };

  const last = conversation.messages.at(-1);
  const continuable =
    props.editable && !running && last?.role === "assistant" && (last.status === "failed" || last.status === "interrupted" || last.status === "pending");
  const [continuing, setContinuing] = useState(false);

  return (
    <div
      className="ai-chat-log"
      ref={log}
      onScroll={(event) => {
        const el = event.currentTarget;
        setFollowing(el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_WITHIN_PX);
      }}
    >
      {messages.length > shown.length ? (
        <button type="button" onClick={showEarlier}>
          Show earlier messages
        </button>
      ) : null}
      {messages.length === 0 ? (
        <div className="ai-chat-empty">
          <p>Ask about your documents, or describe a change to make.</p>
          {SUGGESTIONS.map((text) => (
            <button key={text} type="button" onClick={() => props.onSuggestion(text)}>
              {text}
            </button>
          ))}
        </div>
      ) : null}
      {shown.map((message) => {
        const live = message.id === liveReplyId;
        const status = message.status === "pending" && !live ? "interrupted" : message.status;
        const content = live ? liveText || message.content : message.content;
        if (live && content === "") return null;
        const brief = message.role === "user" ? readDelegationPrompt(content, parentId) : null;
        return (
          <div key={message.id} className={`ai-chat-message ai-chat-message--${message.role}`} data-status={status} data-message-id={message.id}>
            <div className="ai-chat-author">{author(message)}</div>
            <div className="ai-chat-content">{brief ? briefText(brief) : content}</div>
            {message.images?.length ? <MessageImages images={message.images} ownerPath={props.ownerPath} {...(props.images ? { port: props.images } : {})} /> : null}
            {status === "failed" || status === "interrupted" ? (
              <p className="ai-chat-stopped">
                {status === "failed" ? "Reply stopped before finishing." : "Interrupted — this reply is incomplete."}
                {message.error ? ` ${message.error}` : ""}
              </p>
            ) : null}
            {message.role === "assistant" && !live ? <ReplyActions message={message} ownerFileName={props.ownerFileName} onSave={props.onSave} onOpenSource={props.onOpenSource} /> : null}
          </div>
        );
      })}
      {running ? (
        <div className="ai-chat-working" role="status">
          {providerInfo(job!.provider).label} · {props.waitingApproval ? "Waiting for approval…" : job!.activity || "Working…"}
        </div>
      ) : null}
      {!running && job?.continuation ? (
        <p className="ai-chat-note">{job.continuation === "native" ? "Continued the local provider session." : "Started from saved history."}</p>
      ) : null}
      {continuable ? (
        <div className="ai-chat-continue">
          <button
            type="button"
            disabled={continuing}
            onClick={() => {
              setContinuing(true);
              void props.onContinue(last!.id).finally(() => setContinuing(false));
            }}
          >
            {continuing ? "Continuing…" : "Continue reply"}
          </button>
          <span className="ai-chat-note">Checks completed work before continuing.</span>
        </div>
      ) : null}
    </div>
  );
}
