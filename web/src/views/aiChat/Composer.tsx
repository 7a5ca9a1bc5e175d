// The message field and its tools: it grows with its text up to 160 px,
// sends on Enter, turns pasted image files into attachments, and shows the
// attached images, the effort, dictation and Send or Stop.
import { useLayoutEffect, useRef, type ClipboardEvent, type KeyboardEvent, type ReactNode } from "react";
import type { MessageImage } from "../../model/conversations";
import { IMAGE_TYPES, MAX_ATTACHED_IMAGES } from "./images";

export const MAX_DRAFT_CHARS = 32_000;
export const MAX_COMPOSER_PX = 160;

export interface ComposerProps {
  draft: string;
  onDraft(text: string): void;
  placeholder: string;
  canSend: boolean;
  running: boolean;
  onSend(): void;
  onStop(): void;
  images: readonly MessageImage[];
  preparing: boolean;
  canAttach: boolean;
  onAttach(files: File[]): void;
  onRemoveImage(id: string): void;
  hint: string;
  /** The tools in their order: the effort list, then the images, then the voice controls. */
  effort: ReactNode;
  voice: ReactNode;
  /** Bumped to focus the field with the caret at the end. */
  focusSignal: number;
}

export function Composer(props: ComposerProps) {
  const field = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, MAX_COMPOSER_PX)}px`;
  }, [props.draft]);

  useLayoutEffect(() => {
    const el = field.current;
    if (!el || props.focusSignal === 0) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, [props.focusSignal]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      if (props.canSend) props.onSend();
    }
  };
  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = [...event.clipboardData.files].filter((file) => file.type.startsWith("image/"));
    if (files.length === 0) return;
    event.preventDefault();
    props.onAttach(files);
  };
  const full = props.images.length >= MAX_ATTACHED_IMAGES;

  return (
    <div className="ai-chat-composer">
      {props.images.length > 0 ? (
        <ul className="ai-chat-attachments" aria-label="Attached images">
          {props.images.map((image) => (
            <li key={image.id}>
              {image.name}
              <button type="button" aria-label={`Remove ${image.name}`} onClick={() => props.onRemoveImage(image.id)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      <textarea
        ref={field}
        rows={2}
        value={props.draft}
        maxLength={MAX_DRAFT_CHARS}
        placeholder={props.placeholder}
        aria-label="Message"
        onChange={(event) => props.onDraft(event.target.value)}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
      />
      <div className="ai-chat-tools">
        {props.effort}
        <button
          type="button"
          className="ai-chat-attach"
          title="Attach images · PNG, JPEG, WebP or GIF"
          disabled={!props.canAttach || full || props.preparing}
          onClick={() => picker.current?.click()}
        >
          Attach images
        </button>
        <input
          ref={picker}
          type="file"
          accept={IMAGE_TYPES.join(",")}
          multiple
          hidden
          aria-label="Image files"
          onChange={(event) => {
            const files = [...(event.target.files ?? [])];
            event.target.value = "";
            props.onAttach(files);
          }}
        />
        {props.preparing ? <span className="ai-chat-note">Preparing images…</span> : null}
        {props.voice}
        {props.running ? (
          <button type="button" className="ai-chat-stop" onClick={props.onStop}>
            Stop
          </button>
        ) : (
          <button type="button" className="ai-chat-send" title="Send (Enter)" disabled={!props.canSend} onClick={props.onSend}>
            Send
          </button>
        )}
      </div>
      <p className="ai-chat-hint" title="Enter to send · Shift+Enter for a new line">
        {props.hint}
      </p>
    </div>
  );
}
