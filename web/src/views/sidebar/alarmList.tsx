// The documents with alarms, shown in place of the panes while the search's
// alarm switch is on: each with the time its alarm is set for.
import { alarmListEmptyText, alarmListRows, timeLabel } from "../../model/alarms";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import "./alarmList.css";

export interface AlarmListProps {
  alarms: Readonly<Record<string, { at: number }>>;
  query: string;
  now: number;
  activeFile: string | null;
  onOpen(path: string): void;
  onRowContextMenu?: RowContextMenuHandler;
}

export function AlarmList({ alarms, query, now, activeFile, onOpen, onRowContextMenu }: AlarmListProps) {
  const rows = alarmListRows(alarms, query);
  return (
    <section className="sidebar-list sidebar-list--alarms" aria-label="Alarms">
      <h3 className="sidebar-list__heading">Alarms</h3>
      {rows.length === 0 ? <p className="sidebar-empty">{alarmListEmptyText(alarms)}</p> : null}
      <ul>
        {rows.map((row) => (
          <li key={row.path}>
            <button
              type="button"
              className={`sidebar-list__row${row.path === activeFile ? " sidebar-list__row--active" : ""}`}
              data-list-path={row.path}
              title={row.path}
              onClick={() => onOpen(row.path)}
              {...contextMenuProps({ kind: "file", path: row.path, name: row.name, list: "search" }, onRowContextMenu)}
            >
              <span className="sidebar-alarm__name">{row.name}</span>
              <span className="sidebar-alarm__time">{timeLabel(row.at, now)}</span>
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
