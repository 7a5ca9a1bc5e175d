// The sidebar search: the field, the field chips and the merged results.
import { useState } from "react";
import { ContextMenu, MenuItem } from "../../ui";
import { isLockedDocument, SEARCH_FIELDS, type SearchField, type SearchResult } from "../../model/libraryTree";
import type { SidebarController } from "../../stores/sidebar";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import { useCell } from "./useCell";

export interface SearchPanelProps {
  controller: SidebarController;
  /** The merged results of the current query. */
  results: readonly SearchResult[];
  fields: ReadonlySet<SearchField>;
  onToggleField(field: SearchField): void;
  onClose(): void;
  onRowContextMenu?: RowContextMenuHandler;
  /** The alarms-only switch: the alarm list replaces the results and the panes. */
  alarmsOnly?: boolean;
  onToggleAlarms?(): void;
  /** The "New file or folder" menu, making either in the library folder; absent without one. */
  create?: { newFile(): void; newFolder(): void };
}

export function SearchPanel(props: SearchPanelProps) {
  const { controller } = props;
  const [createMenu, setCreateMenu] = useState<{ x: number; y: number } | null>(null);
  const search = useCell(controller.search.state);
  const { results, fields } = props;
  const hasQuery = search.query.trim() !== "";
  return (
    <div className="sidebar-search">
      <div className="sidebar-search__row">
        <input
          className="sidebar-search__field"
          type="search"
          placeholder="Search files..."
          aria-label="Search files..."
          autoFocus
          value={search.query}
          onChange={(event) => controller.search.setQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Escape") return;
            event.preventDefault();
            event.stopPropagation();
            props.onClose();
          }}
        />
        {props.onToggleAlarms ? <button type="button" className="sidebar-chip" aria-label="Alarms only" title="Alarms only" aria-pressed={props.alarmsOnly === true} onClick={props.onToggleAlarms}>⏰</button> : null}
        <button type="button" className="sidebar-search__close" aria-label="Close search" onClick={props.onClose}>×</button>
        {props.create ? (
          <button
            type="button"
            className="sidebar-search__create"
            aria-label="New file or folder"
            title="New file or folder"
            aria-haspopup="menu"
            aria-expanded={createMenu !== null}
            onClick={(event) => {
              const box = event.currentTarget.getBoundingClientRect();
              setCreateMenu((open) => (open ? null : { x: box.left, y: box.bottom }));
            }}
          >
            +
          </button>
        ) : null}
      </div>
      {createMenu && props.create ? (
        <ContextMenu x={createMenu.x} y={createMenu.y} label="New file or folder" onClose={() => setCreateMenu(null)}>
          {[["New File", props.create.newFile], ["New Folder", props.create.newFolder]].map(([label, run]) => (
            <MenuItem
              key={label as string}
              onSelect={() => {
                setCreateMenu(null);
                (run as () => void)();
              }}
            >
              {label as string}
            </MenuItem>
          ))}
        </ContextMenu>
      ) : null}
      {hasQuery && !props.alarmsOnly ? (
        <>
          <div className="sidebar-search__chips" role="group" aria-label="Search in">
            {SEARCH_FIELDS.map((field) => (
              <button key={field} type="button" className="sidebar-chip" aria-pressed={fields.has(field)} onClick={() => props.onToggleField(field)}>
                {field}
              </button>
            ))}
          </div>
          <div className="sidebar-search__results" role="list">
            {results.map((result) => (
              <div
                key={result.path}
                role="listitem"
                className="sidebar-search-result"
                data-search-path={result.path}
                title={result.path}
                onClick={() => controller.open(result.path, "tree")}
                {...contextMenuProps({ kind: "file", path: result.path, name: result.name, list: "search" }, props.onRowContextMenu)}
              >
                <span className="sidebar-search-result__icon" aria-hidden="true">·</span>
                <span className="sidebar-search-result__name">{result.name}</span>
                {isLockedDocument(result.path) ? <span aria-label="Locked" title="Locked">🔒</span> : null}
                {result.matches.map((field) => (
                  <span key={field} className="sidebar-badge">{field}</span>
                ))}
              </div>
            ))}
            {results.length === 0 ? <p className="sidebar-empty">{search.searching ? "Searching…" : "No results"}</p> : null}
          </div>
        </>
      ) : null}
    </div>
  );
}
