// The board's corner menu: view preferences and the board actions its role allows.
import { useRef, useState } from "react";
import { ConfirmDialog, useDismiss } from "../../ui";
import { NameDialog } from "./NameDialog";
import type { ConsolidationOffer } from "../../stores/boards/legacyImport";
import { LegacyImportDialog } from "./LegacyImportDialog";

export interface BoardSettingsProps {
  boardName: string;
  focusMode: boolean;
  hideDone: boolean;
  showCheckboxes: boolean;
  canRename: boolean;
  canDuplicate: boolean;
  canArchive: boolean;
  onFocusModeChange(on: boolean): void;
  onHideDoneChange(on: boolean): void;
  onShowCheckboxesChange(on: boolean): void;
  onRename(name: string): boolean;
  onDuplicate(): void;
  onArchive(): void;
  /** Offered on a Project's default board while it has legacy Folder boards. */
  importOffer: ConsolidationOffer | null;
  onImport(sourceBoardIds: string[]): void;
}

export const RENAME_NOTE = "This changes only this optional Board. The Project name stays unchanged.";

export function BoardSettings(props: BoardSettingsProps) {
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState<"rename" | "archive" | "import" | null>(null);
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], () => setOpen(false), open);
  const row = (label: string, on: boolean, change: (on: boolean) => void) => (
    <button type="button" role="menuitemcheckbox" aria-checked={on} className="board-settings-row" onClick={() => change(!on)}>
      <span>{label}</span>
      <span>{on ? "ON" : "OFF"}</span>
    </button>
  );
  const act = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  const anyAction = props.canRename || props.canDuplicate || props.canArchive || props.importOffer !== null;
  return (
    <div className="board-settings" ref={root}>
      <button type="button" aria-label="Board settings" title="Board settings" aria-expanded={open} onClick={() => setOpen(!open)}>
        ⚙
      </button>
      {open && (
        <div role="menu" aria-label="Board settings" className="board-menu board-settings-menu">
          <div className="board-menu-label">View preferences</div>
          {row("Focus mode", props.focusMode, props.onFocusModeChange)}
          {row("Hide Done", props.hideDone, props.onHideDoneChange)}
          {row("Show Checkboxes", props.showCheckboxes, props.onShowCheckboxesChange)}
          {anyAction && <div className="board-menu-label">Board actions</div>}
          {props.canRename && <button type="button" role="menuitem" onClick={act(() => setDialog("rename"))}>Rename board…</button>}
          {props.canDuplicate && <button type="button" role="menuitem" onClick={act(props.onDuplicate)}>Duplicate board</button>}
          {props.importOffer && <button type="button" role="menuitem" onClick={act(() => setDialog("import"))}>Import legacy Folder Boards…</button>}
          {props.canArchive && <button type="button" role="menuitem" onClick={act(() => setDialog("archive"))}>Archive board…</button>}
        </div>
      )}
      {dialog === "rename" && (
        <NameDialog
          title="Rename board"
          subtitle={RENAME_NOTE}
          initial={props.boardName}
          confirmLabel="Rename board"
          onCancel={() => setDialog(null)}
          onSubmit={(name) => {
            if (name.trim() === "") return "Enter a board name.";
            if (!props.onRename(name)) return "That board name is not available.";
            setDialog(null);
            return null;
          }}
        />
      )}
      {dialog === "import" && props.importOffer && (
        <LegacyImportDialog
          offer={props.importOffer}
          onCancel={() => setDialog(null)}
          onImport={(ids) => {
            setDialog(null);
            props.onImport(ids);
          }}
        />
      )}
      {dialog === "archive" && (
        <ConfirmDialog
          title="Archive board?"
          message={`“${props.boardName}” will leave the Board navigator. Its columns, cards, IDs, and Planner references are retained for recovery.`}
          confirmLabel="Archive board"
          onCancel={() => setDialog(null)}
          onConfirm={() => {
            setDialog(null);
            props.onArchive();
          }}
        />
      )}
    </div>
  );
}
