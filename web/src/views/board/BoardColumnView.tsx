// One column of the board: its header with the column menu and its cards.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { FileText } from "lucide-react";
import type { BoardCard, BoardColumn, WeekdayName } from "../../model/appState/types";
import { WEEKDAYS } from "../../model/appState/types";
import { folderTint, useDismiss } from "../../ui";
import type { ShownCard } from "./boardCards";

export interface ColumnHandlers {
  /** The host's menu for a file card, when it draws one. */
  onFileMenu?(point: { x: number; y: number }, shown: ShownCard): void;
  onRename(name: string): void;
  onMove(step: -1 | 1): void;
  onSort(direction: "oldest" | "newest"): void;
  onAddToPlanner(day: WeekdayName): void;
  onDelete(): void;
  onPressCard(event: ReactPointerEvent, shown: ShownCard): void;
  onClickCard(card: BoardCard): void;
  onToggleCard(shown: ShownCard): void;
  onRemoveCard(card: BoardCard): void;
  onEditTask(card: Extract<BoardCard, { kind: "task" }>, text: string): void;
  onRenameFile(path: string, name: string): Promise<boolean>;
  /** A file card's menu opens: the file's data is loaded first. */
  onEnsureFileData(path: string): void;
  /** Creates a document as a card of this column; resolves whether it worked. */
  onCreateFile(name: string): Promise<boolean>;
}

export interface BoardColumnViewProps {
  boardId: string;
  column: BoardColumn;
  cards: readonly ShownCard[];
  /** Cards in the full ordered list, shown or not. */
  cardCount: number;
  isFirst: boolean;
  isLast: boolean;
  canDelete: boolean;
  showCheckboxes: boolean;
  showIcons: boolean;
  /** A card's colour by its file; empty for none. */
  colorOf(path: string): string;
  activeFile: string | null;
  /** A drag run by the host rests over this column. */
  dragOver: boolean;
  /** The shown slot where a dragged card would land, or null. */
  dropSlot: number | null;
  handlers: ColumnHandlers;
}

function ColumnMenu({ props, onRename }: { props: BoardColumnViewProps; onRename(): void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], () => setOpen(false), open);
  const act = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  const { handlers } = props;
  return (
    <div className="board-column-menu" ref={root}>
      <button type="button" aria-label="Column settings" title="Column settings" aria-expanded={open} onClick={() => setOpen(!open)}>
        …
      </button>
      {open && (
        <div role="menu" className="board-menu">
          <button type="button" role="menuitem" onClick={act(onRename)}>Rename</button>
          <button type="button" role="menuitem" disabled={props.isFirst} onClick={act(() => handlers.onMove(-1))}>Move Left</button>
          <button type="button" role="menuitem" disabled={props.isLast} onClick={act(() => handlers.onMove(1))}>Move Right</button>
          <div className="board-menu-label">Sort by Completed</div>
          <button type="button" role="menuitem" onClick={act(() => handlers.onSort("oldest"))}>Oldest First</button>
          <button type="button" role="menuitem" onClick={act(() => handlers.onSort("newest"))}>Newest First</button>
          <div className="board-menu-label">Add to Planner</div>
          {WEEKDAYS.map((day) => (
            <button key={day} type="button" role="menuitem" onClick={act(() => handlers.onAddToPlanner(day))}>
              {day}
            </button>
          ))}
          {props.canDelete && (
            <button type="button" role="menuitem" onClick={act(handlers.onDelete)}>Delete Column</button>
          )}
        </div>
      )}
    </div>
  );
}

function FileCardMenu({ shown, point, onToggle, onClose }: { shown: ShownCard; point: { x: number; y: number }; onToggle(): void; onClose(): void }) {
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], onClose);
  return (
    <div ref={root} role="menu" aria-label="Board file actions" className="board-menu board-card-menu" style={{ position: "fixed", left: point.x, top: point.y, right: "auto" }}>
      <button type="button" role="menuitem" onClick={() => { onClose(); onToggle(); }}>
        {shown.done ? "Mark as Not Done" : "Mark as Done"}
      </button>
    </div>
  );
}

/** A file card's name as a field: Enter or leaving it renames; it stays open when the rename fails. */
function RenameField({ path, name, onRename, onClose }: { path: string; name: string; onRename(path: string, name: string): Promise<boolean>; onClose(): void }) {
  const [value, setValue] = useState(name);
  const running = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  // The name starts selected, to be typed over.
  useEffect(() => field.current?.select(), []);
  const commit = async () => {
    // One rename at a time; a blank name keeps the old one.
    if (running.current) return;
    if (value.trim() === "") return onClose();
    running.current = true;
    const done = await onRename(path, value.trim()).catch(() => false);
    running.current = false;
    if (done) onClose();
  };
  return (
    <input
      className="board-card-rename"
      aria-label="File name"
      autoFocus
      value={value}
      ref={field}
      onChange={(event) => setValue(event.target.value)}
      onBlur={() => void commit()}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          void commit();
        } else if (event.key === "Escape") {
          event.stopPropagation();
          onClose();
        }
      }}
    />
  );
}

/** The task's text in a field, selected so that typing replaces it. */
function TaskEditField({ initial, onSave, onCancel }: { initial: string; onSave(text: string): void; onCancel(): void }) {
  const [value, setValue] = useState(initial);
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.select(), []);
  return (
    <textarea
      autoFocus
      ref={field}
      className="board-card-edit"
      aria-label="Task text"
      value={value}
      onChange={(event) => setValue(event.target.value)}
      onBlur={() => onSave(value)}
      onKeyDown={(event) => {
        if (event.key === "Enter" && !event.shiftKey) {
          event.preventDefault();
          onSave(value);
        } else if (event.key === "Escape") {
          event.stopPropagation();
          onCancel();
        }
      }}
    />
  );
}

function CardView({ shown, props }: { shown: ShownCard; props: BoardColumnViewProps }) {
  const [editing, setEditing] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const { card } = shown;
  const { handlers } = props;
  const isTask = card.kind === "task";
  const save = (text: string) => {
    setEditing(false);
    if (card.kind === "task" && text.trim() !== "" && text.trim() !== shown.label) handlers.onEditTask(card, text.trim());
  };
  const active = card.kind === "file" && card.filePath === props.activeFile;
  const fileName = (card.filePath.split("/").pop() ?? card.filePath).replace(/\.[^.]+$/, "");
  return (
    <li
      className={`board-card board-card--${card.kind}${active ? " board-card--active" : ""}${shown.done ? " board-card--done" : ""}`}
      style={folderTint(props.colorOf(card.filePath), card.filePath === props.activeFile)}
      data-raw-index={shown.index}
      data-card-path={card.filePath}
      data-task-id={card.kind === "task" ? card.taskId : undefined}
      title={isTask ? `${shown.label} — ${fileName}` : shown.label}
      onPointerDown={(event) => !editing && !renaming && handlers.onPressCard(event, shown)}
      onClick={() => !editing && !renaming && handlers.onClickCard(card)}
      onContextMenu={(event) => {
        if (card.kind !== "file") return;
        event.preventDefault();
        handlers.onEnsureFileData(card.filePath);
        if (handlers.onFileMenu) handlers.onFileMenu({ x: event.clientX, y: event.clientY }, shown);
        else setMenu({ x: event.clientX, y: event.clientY });
      }}
    >
      {menu && <FileCardMenu shown={shown} point={menu} onToggle={() => handlers.onToggleCard(shown)} onClose={() => setMenu(null)} />}
      {isTask || props.showCheckboxes ? (
        <input type="checkbox" aria-label={shown.done ? "Mark not done" : "Mark done"} checked={shown.done} onChange={() => handlers.onToggleCard(shown)} />
      ) : (
        props.showIcons && <FileText className="board-card-icon" size={13} aria-hidden="true" />
      )}
      {renaming && card.kind === "file" ? (
        <RenameField path={card.filePath} name={shown.label} onRename={handlers.onRenameFile} onClose={() => setRenaming(false)} />
      ) : editing ? (
        <TaskEditField initial={shown.label} onSave={save} onCancel={() => setEditing(false)} />
      ) : (
        <span className="board-card-label" onDoubleClick={() => (isTask ? setEditing(true) : setRenaming(true))}>
          {shown.label}
        </span>
      )}
      <button
        type="button"
        className="board-card-remove"
        aria-label={isTask ? "Remove task from board" : "Remove from board"}
        title={isTask ? "Remove task from board" : "Remove from board"}
        onClick={(event) => {
          event.stopPropagation();
          handlers.onRemoveCard(card);
        }}
      >
        ×
      </button>
    </li>
  );
}

export function BoardColumnView(props: BoardColumnViewProps) {
  const { column, cards, handlers } = props;
  const [renaming, setRenaming] = useState<string | null>(null);
  const [newFile, setNewFile] = useState<string | null>(null);
  const createFile = async (name: string) => {
    if (name.trim() === "") return setNewFile(null);
    if (await handlers.onCreateFile(name.trim())) setNewFile(null);
  };
  const finishRename = (name: string | null) => {
    setRenaming(null);
    if (name !== null && name.trim() !== "" && name.trim() !== column.name) handlers.onRename(name.trim());
  };
  const indicator = (slot: number) => (props.dropSlot === slot ? <li className="board-drop-indicator" aria-hidden="true" /> : null);
  return (
    <section className={`board-column${props.dragOver ? " board-column--drag-over" : ""}`} data-board-column={column.id} data-board-column-id={column.id} data-board-id={props.boardId} aria-label={column.name}>
      <header className="board-column-header">
        {renaming !== null ? (
          <input
            autoFocus
            className="board-column-rename"
            value={renaming}
            onChange={(event) => setRenaming(event.target.value)}
            onBlur={() => finishRename(renaming)}
            onKeyDown={(event) => {
              if (event.key === "Enter") finishRename(renaming);
              else if (event.key === "Escape") {
                event.stopPropagation();
                finishRename(null);
              }
            }}
          />
        ) : (
          <span className="board-column-name">{column.name}</span>
        )}
        <span className="board-column-count">{cards.length}</span>
        <ColumnMenu props={props} onRename={() => setRenaming(column.name)} />
      </header>
      <ul
        className="board-cards"
        data-board-cards={column.id}
        data-card-count={props.cardCount}
        onPointerDown={(event) => {
          if (event.target === event.currentTarget) setNewFile(newFile === null ? "" : null);
        }}
      >
        {cards.map((shown, slot) => (
          <FragmentSlot key={`${shown.card.kind}:${shown.card.filePath}:${shown.card.kind === "task" ? shown.card.taskId : ""}`} before={indicator(slot)}>
            <CardView shown={shown} props={props} />
          </FragmentSlot>
        ))}
        {indicator(cards.length)}
        {cards.length === 0 && newFile === null && <li className="board-column-empty">No to-dos</li>}
        {newFile !== null && (
          <li className="board-new-file">
            <input
              autoFocus
              placeholder="File name..."
              value={newFile}
              onChange={(event) => setNewFile(event.target.value)}
              onBlur={() => setNewFile(null)}
              onKeyDown={(event) => {
                if (event.key === "Enter") {
                  event.preventDefault();
                  void createFile(newFile);
                } else if (event.key === "Escape") {
                  event.stopPropagation();
                  setNewFile(null);
                }
              }}
            />
          </li>
        )}
      </ul>
    </section>
  );
}

function FragmentSlot({ before, children }: { before: ReactNode; children: ReactNode }) {
  return (
    <>
      {before}
      {children}
    </>
  );
}
