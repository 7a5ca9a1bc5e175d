// The Boards picker: the boards by section with their context, the current
// one checked, and "New Project Board".
import { useEffect, useRef, type KeyboardEvent } from "react";
import { BOARD_PICKER_ANCHOR, useDismiss } from "../../ui";

export interface BoardPickerEntry {
  boardId: string;
  label: string;
  section: "default" | "other" | "linked" | "recovery";
  context: string;
  status?: string;
}

/** One row of a Project board's Folder filter: a Folder, or the Project's files outside every Folder. */
export interface FolderFilterItem {
  id: string;
  label: string;
  shown: boolean;
}

export interface FolderFilterProps {
  items: readonly FolderFilterItem[];
  onToggle(id: string): void;
  onShowOnly(id: string): void;
  onShowAll(): void;
}

function FolderFilter({ items, onToggle, onShowOnly, onShowAll }: FolderFilterProps) {
  return (
    <div role="group" aria-label="Show folders" className="board-folder-filter">
      <div className="board-menu-label">Show folders</div>
      <button type="button" disabled={items.every((item) => item.shown)} onClick={onShowAll}>
        All
      </button>
      {items.map((item) => (
        <div key={item.id} className="board-folder-filter-row">
          <input type="checkbox" aria-label={`Show ${item.label} on the Board`} checked={item.shown} onChange={() => onToggle(item.id)} />
          <button type="button" title={`Show only ${item.label}`} onClick={() => onShowOnly(item.id)}>
            {item.label}
          </button>
        </div>
      ))}
    </div>
  );
}

export interface BoardPickerProps {
  /** "All Projects in the sidebar": offered while the sidebar has several tabs or the option is on. */
  allSidebarProjects: { checked: boolean; onChange(on: boolean): void } | null;
  /** The Folder filter of the current Project board; absent for other boards. */
  folderFilter: FolderFilterProps | null;
  entries: readonly BoardPickerEntry[];
  currentBoardId: string | null;
  contextLabel: string;
  onChoose(boardId: string): void;
  onNewBoard(): void;
  onClose(): void;
}

const SECTIONS: [BoardPickerEntry["section"], string][] = [
  ["default", "Default board"],
  ["other", "Other boards"],
  ["linked", "Linked / legacy folder boards"],
  ["recovery", "Recovery boards"],
];

export function BoardPicker({ allSidebarProjects, folderFilter, entries, currentBoardId, contextLabel, onChoose, onNewBoard, onClose }: BoardPickerProps) {
  const root = useRef<HTMLDivElement>(null);
  // The Board button toggles the picker itself: a press there must not close it first.
  useDismiss([root], onClose, true, (target) => !!target.closest?.(`[${BOARD_PICKER_ANCHOR}], .dialog-overlay`));
  // Opening focuses the current board; closing gives the focus back to what had it (the Board button).
  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
    (root.current?.querySelector<HTMLElement>('[aria-checked="true"]') ?? root.current?.querySelector<HTMLElement>("button"))?.focus();
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, []);
  const onKeyDown = (event: KeyboardEvent) => {
    const buttons = Array.from(root.current?.querySelectorAll<HTMLElement>("button") ?? []);
    const at = buttons.indexOf(document.activeElement as HTMLElement);
    const go = (index: number) => buttons[(index + buttons.length) % buttons.length]?.focus();
    if (event.key === "ArrowDown") go(at + 1);
    else if (event.key === "ArrowUp") go(at - 1);
    else if (event.key === "Home") go(0);
    else if (event.key === "End") go(buttons.length - 1);
    else return;
    event.preventDefault();
  };
  return (
    <div className="board-picker" role="dialog" aria-label="Boards" ref={root} onKeyDown={onKeyDown}>
      <div className="board-menu-label">{`Boards · ${contextLabel}`}</div>
      {allSidebarProjects && (
        <div role="group" aria-label="Projects on the Board" className="board-folder-filter">
          <div className="board-menu-label">Projects on the Board</div>
          <label className="board-folder-filter-row">
            <input type="checkbox" checked={allSidebarProjects.checked} onChange={(event) => allSidebarProjects.onChange(event.target.checked)} />
            All Projects in the sidebar
          </label>
        </div>
      )}
      {folderFilter && <FolderFilter {...folderFilter} />}
      {entries.length === 0 && <p>No Boards available</p>}
      {SECTIONS.map(([section, title]) => {
        const inSection = entries.filter((entry) => entry.section === section);
        if (inSection.length === 0) return null;
        return (
          <div key={section} role="group" aria-label={title}>
            <div className="board-menu-label">{title}</div>
            {inSection.map((entry) => (
              <button
                key={entry.boardId}
                type="button"
                role="menuitemradio"
                aria-checked={entry.boardId === currentBoardId}
                className="board-picker-entry"
                data-board-id={entry.boardId}
                onClick={() => onChoose(entry.boardId)}
              >
                <span>{entry.label}</span>
                <small>{[entry.context, entry.status].filter(Boolean).join(" · ")}</small>
              </button>
            ))}
          </div>
        );
      })}
      <button type="button" onClick={onNewBoard}>
        New Project Board
      </button>
    </div>
  );
}
