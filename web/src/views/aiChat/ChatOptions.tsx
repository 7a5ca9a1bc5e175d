// The chat options: the overview, Canvas, delegation and coding dialogs,
// renaming, archiving, the conversation's Markdown file and whether
// archived chats are listed. Escape closes them and returns the focus.
import { useRef, useState, type KeyboardEvent } from "react";

export const MAX_TITLE_CHARS = 200;

export interface ChatOptionsProps {
  title: string | null;
  archived: boolean;
  editable: boolean;
  showArchived: boolean;
  onShowArchived(show: boolean): void;
  onOpenOverview?(): void;
  onOpenCanvas?(): void;
  onDelegate(): void;
  onCoding(): void;
  onRename(title: string): void;
  onArchive(archived: boolean): void;
  onOpenMarkdown?(): void;
}

function RenameField({ title, onDone }: { title: string; onDone(title: string | null): void }) {
  const [value, setValue] = useState(title);
  const cancelled = useRef(false);
  return (
    <input
      className="ai-chat-rename"
      aria-label="Conversation title"
      autoFocus
      value={value}
      maxLength={MAX_TITLE_CHARS}
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
        if (event.key === "Escape") {
          event.stopPropagation();
          cancelled.current = true;
          event.currentTarget.blur();
        }
      }}
      onBlur={() => onDone(cancelled.current || value.trim() === "" ? null : value.trim())}
    />
  );
}

export function ChatOptions(props: ChatOptionsProps) {
  const [open, setOpen] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const toggle = useRef<HTMLButtonElement>(null);
  const close = () => {
    setOpen(false);
    toggle.current?.focus();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || !open) return;
    event.stopPropagation();
    close();
  };
  const pick = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  const hasChat = props.title !== null;
  return (
    <div className="ai-chat-options" onKeyDown={onKeyDown}>
      <button ref={toggle} type="button" className="ai-chat-options-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        Chat options
      </button>
      {renaming && props.title !== null ? (
        <RenameField
          title={props.title}
          onDone={(title) => {
            setRenaming(false);
            if (title !== null && title !== props.title) props.onRename(title);
          }}
        />
      ) : null}
      {open ? (
        <div className="ai-chat-options-menu" role="menu">
          {props.onOpenOverview ? (
            <button type="button" role="menuitem" onClick={pick(props.onOpenOverview)}>
              All conversations
            </button>
          ) : null}
          {props.onOpenCanvas ? (
            <button type="button" role="menuitem" onClick={pick(props.onOpenCanvas)}>
              Canvas
            </button>
          ) : null}
          <button type="button" role="menuitem" disabled={!props.editable} onClick={pick(props.onDelegate)}>
            Delegate chat
          </button>
          <button type="button" role="menuitem" disabled={!hasChat} onClick={pick(props.onCoding)}>
            Coding workspace
          </button>
          <button type="button" role="menuitem" disabled={!props.editable} onClick={pick(() => setRenaming(true))}>
            Rename
          </button>
          <button type="button" role="menuitem" disabled={!hasChat} onClick={pick(() => props.onArchive(!props.archived))}>
            {props.archived ? "Unarchive" : "Archive"}
          </button>
          {props.onOpenMarkdown ? (
            <button type="button" role="menuitem" disabled={!hasChat} onClick={pick(props.onOpenMarkdown)}>
              Open Markdown
            </button>
          ) : null}
          <label className="ai-chat-show-archived">
            <input type="checkbox" checked={props.showArchived} onChange={(event) => props.onShowArchived(event.target.checked)} />
            Show archived
          </label>
          <p className="ai-chat-note">Saved on this document. Closing chat keeps work running.</p>
        </div>
      ) : null}
    </div>
  );
}
