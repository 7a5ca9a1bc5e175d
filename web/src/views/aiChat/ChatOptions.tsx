// The chat options: the overview, Canvas, delegation and coding dialogs,
// renaming, archiving, the conversation's Markdown file and whether
// archived chats are listed. A keyboard menu: arrows move, Escape closes it
// and returns the focus to its toggle.
import { useRef, useState, type KeyboardEvent } from "react";
import { MENU_ITEM, MenuItem, useMenuKeyboard } from "../../ui";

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
  const menu = useRef<HTMLDivElement>(null);
  const close = () => {
    setOpen(false);
    toggle.current?.focus();
  };
  const onMenuKey = useMenuKeyboard(menu, open, close);
  // Escape with the focus still on the toggle closes the open menu too.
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
      <button ref={toggle} type="button" className="ai-chat-options-toggle" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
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
        <div ref={menu} className="ai-chat-options-menu" role="menu" aria-label="Chat options" tabIndex={-1} onKeyDown={onMenuKey}>
          {props.onOpenOverview ? <MenuItem onSelect={pick(props.onOpenOverview)}>All conversations</MenuItem> : null}
          {props.onOpenCanvas ? <MenuItem onSelect={pick(props.onOpenCanvas)}>Canvas</MenuItem> : null}
          <MenuItem disabled={!props.editable} onSelect={pick(props.onDelegate)}>
            Delegate chat
          </MenuItem>
          <MenuItem disabled={!hasChat} onSelect={pick(props.onCoding)}>
            Coding workspace
          </MenuItem>
          <MenuItem disabled={!props.editable} onSelect={pick(() => setRenaming(true))}>
            Rename
          </MenuItem>
          <MenuItem disabled={!hasChat} onSelect={pick(() => props.onArchive(!props.archived))}>
            {props.archived ? "Unarchive" : "Archive"}
          </MenuItem>
          {props.onOpenMarkdown ? (
            <MenuItem disabled={!hasChat} onSelect={pick(props.onOpenMarkdown)}>
              Open Markdown
            </MenuItem>
          ) : null}
          <button
            type="button"
            role="menuitemcheckbox"
            aria-checked={props.showArchived}
            className={`${MENU_ITEM} ai-chat-show-archived`}
            onClick={() => props.onShowArchived(!props.showArchived)}
          >
            <input type="checkbox" tabIndex={-1} aria-hidden="true" checked={props.showArchived} readOnly />
            Show archived
          </button>
          <p className="ai-chat-note">Saved on this document. Closing chat keeps work running.</p>
        </div>
      ) : null}
    </div>
  );
}
