// The Inbox and Backlog modules: each list with its count, a new-file row,
// the Inbox's snoozed files, and a panel over the planner holding both lists.
import { useEffect, useRef, useState, type RefObject } from "react";
import { relativeTimeLabel } from "../../model/dates";
import type { PlannerTray, SnoozedInboxFile } from "./plannerTypes";

export interface TrayLists {
  inbox: readonly string[];
  snoozed: readonly SnoozedInboxFile[];
  backlog: readonly string[];
  /** The clock the wake times are told from. */
  now: number;
  onCreate(tray: PlannerTray, name: string): Promise<boolean>;
}

/** The file name without `.md` or `.markdown`. */
export const trayLabel = (path: string) => (path.split("/").pop() ?? path).replace(/\.(md|markdown)$/i, "");

function NewFileRow({ tray, onCreate, onClose }: { tray: PlannerTray; onCreate: TrayLists["onCreate"]; onClose(): void }) {
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const create = async () => {
    if (busy || name.trim() === "") return;
    setBusy(true);
    const created = await onCreate(tray, name.trim()).catch(() => false);
    setBusy(false);
    if (created) onClose();
  };
  return (
    <input
      className="planner-tray-new"
      autoFocus
      aria-label={`New ${tray} file`}
      value={name}
      disabled={busy}
      onChange={(event) => setName(event.target.value)}
      onBlur={() => name.trim() === "" && !busy && onClose()}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          void create();
        } else if (event.key === "Escape") {
          event.stopPropagation();
          onClose();
        }
      }}
    />
  );
}

interface TrayListProps {
  tray: PlannerTray;
  lists: TrayLists;
  onOpenFile(path: string): void;
  /** Offered in the module, not inside the expanded panel. */
  onExpand?: () => void;
}

export function TrayList({ tray, lists, onOpenFile, onExpand }: TrayListProps) {
  const files = tray === "Inbox" ? lists.inbox : lists.backlog;
  const [adding, setAdding] = useState(false);
  const [showSnoozed, setShowSnoozed] = useState(false);
  const now = new Date(lists.now);
  return (
    <div className="planner-file-list" data-tray={tray} data-inbox-drop={tray === "Backlog" ? "backlog" : "inbox"}>
      <header className="planner-file-list-header">
        <span>{tray}</span>
        <span className="planner-file-list-count">{files.length}</span>
        <button type="button" aria-label={`New ${tray} file`} title={`New ${tray} file`} onClick={() => setAdding(!adding)}>
          +
        </button>
        {onExpand && (
          <button type="button" aria-label="Expand Inbox and Backlog" title="Expand Inbox and Backlog" onClick={onExpand}>
            ⤢
          </button>
        )}
      </header>
      {adding && <NewFileRow tray={tray} onCreate={lists.onCreate} onClose={() => setAdding(false)} />}
      {files.length === 0 ? (
        <p className="planner-file-list-empty" onPointerDown={() => setAdding(!adding)}>{`${tray} is empty`}</p>
      ) : (
        <ul>
          {files.map((path) => (
            <li key={path}>
              <button type="button" className="planner-tray-item" data-tray-path={path} data-tray-row onClick={() => onOpenFile(path)}>
                {trayLabel(path)}
              </button>
            </li>
          ))}
        </ul>
      )}
      {tray === "Inbox" && lists.snoozed.length > 0 && (
        <>
          <button type="button" className="planner-tray-snoozed-toggle" aria-expanded={showSnoozed} onClick={() => setShowSnoozed(!showSnoozed)}>
            Snoozed <span className="planner-file-list-count">{lists.snoozed.length}</span>
          </button>
          {showSnoozed && (
            <ul className="planner-tray-snoozed">
              {lists.snoozed.map(({ path, until }) => (
                <li key={path}>
                  <button type="button" className="planner-tray-item" data-tray-path={path} onClick={() => onOpenFile(path)}>
                    {trayLabel(path)}
                  </button>
                  <span className="planner-tray-wake">{relativeTimeLabel(until, now)}</span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

/** Both lists over the planner; Escape or a press outside closes it, except while a menu or dialog is open. */
export function TrayPanel({ lists, onOpenFile, onClose }: { lists: TrayLists; onOpenFile(path: string): void; onClose(): void }) {
  const panel = useRef<HTMLDivElement>(null);
  const elsewhereOpen = () => [...document.querySelectorAll('[role="menu"], [role="dialog"], [role="alertdialog"]')].some((node) => !panel.current?.contains(node));
  useDismissUnlessBusy(panel, onClose, elsewhereOpen);
  const open = (path: string) => {
    onClose();
    onOpenFile(path);
  };
  return (
    <div className="planner-tray-panel" ref={panel} role="region" aria-label="Inbox and Backlog">
      <button type="button" className="planner-tray-panel-close" aria-label="Close Inbox and Backlog" title="Close Inbox and Backlog" onClick={onClose}>
        ×
      </button>
      <TrayList tray="Inbox" lists={lists} onOpenFile={open} />
      <TrayList tray="Backlog" lists={lists} onOpenFile={open} />
    </div>
  );
}

function useDismissUnlessBusy(panel: RefObject<HTMLDivElement | null>, onClose: () => void, busy: () => boolean) {
  const latest = useRef({ onClose, busy });
  latest.current = { onClose, busy };
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (panel.current?.contains(event.target as Node) || latest.current.busy()) return;
      latest.current.onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || latest.current.busy()) return;
      latest.current.onClose();
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [panel]);
}
