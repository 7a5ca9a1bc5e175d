// The sidebar search: the field, the field chips and the merged results.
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
}

export function SearchPanel(props: SearchPanelProps) {
  const { controller } = props;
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
      </div>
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
