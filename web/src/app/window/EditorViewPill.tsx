import { X } from "lucide-react";
import { useEffect, useState, type MouseEvent } from "react";
import type { PanelView } from "../../model/appState/types";
import { basename } from "../../model/projectLayout";
import { PANEL_VIEW_LABELS, unavailableText, type UnavailableReason } from "../../views/planner";
import { ContextMenu, MenuItem, MenuSeparator, ScrubbableNumber } from "../../ui";

export const GRID_COLUMNS_MAX = 6;

export type EditorViewPillProps = {
  view: "folder" | "project";
  /** The scope the view lists, or why it lists nothing. */
  resolved: { kind: "list"; scopeKey: string; paths: readonly string[] } | { kind: "unavailable"; reason: UnavailableReason };
  /** The scope's hidden list is in force. */
  customOn: boolean;
  /** Files the view shows. */
  shownCount: number;
  /** The views the current document has, and whether their scope hides documents. */
  scopes: { folder: { hidesDocuments: boolean } | null; project: { hidesDocuments: boolean } | null };
  onChooseView: (view: PanelView, custom: boolean) => void;
  /** The scope's files; the current one always shows. */
  files: readonly { path: string; shown: boolean }[];
  activeFile: string | null;
  onToggleFile: (path: string, show: boolean) => void;
  onShowAll: () => void;
  grid: boolean;
  gridColumns: number;
  showEmpty: boolean;
  onGridChange: (on: boolean) => void;
  onGridColumnsChange: (columns: number) => void;
  onShowEmptyChange: (on: boolean) => void;
};

type OpenMenu = { kind: "views" | "files"; x: number; y: number } | null;

/** The editor's view pill in Folder and Project views: its view menu and its file chooser. */
export function EditorViewPill(props: EditorViewPillProps) {
  const [menu, setMenu] = useState<OpenMenu>(null);
  const scopeKey = props.resolved.kind === "list" ? props.resolved.scopeKey : null;
  // A menu for one scope means nothing in another.
  useEffect(() => setMenu(null), [scopeKey, props.view]);

  const label =
    props.resolved.kind === "list"
      ? `${props.customOn ? "Custom view" : PANEL_VIEW_LABELS[props.view]} · ${props.shownCount} ${props.shownCount === 1 ? "file" : "files"}`
      : unavailableText(props.resolved.reason);
  const openAt = (kind: "views" | "files", event: MouseEvent<HTMLElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    setMenu({ kind, x: kind === "views" ? rect.left : event.clientX, y: kind === "views" ? rect.bottom : event.clientY });
  };
  const choose = (view: PanelView, custom: boolean) => {
    setMenu(null);
    props.onChooseView(view, custom);
  };
  const someHidden = props.files.some((file) => !file.shown && file.path !== props.activeFile);

  return (
    <div className="editor-view-pill" role="group" aria-label="View">
      <button
        type="button"
        className="editor-view-pill__button"
        title="Choose a view. Right-click to choose files."
        aria-haspopup="menu"
        aria-expanded={menu?.kind === "views"}
        onClick={(event) => (menu ? setMenu(null) : openAt("views", event))}
        onContextMenu={(event) => {
          event.preventDefault();
          if (props.resolved.kind === "list") openAt("files", event);
        }}
      >
        {label}
      </button>
      <button type="button" className="editor-view-pill__close" aria-label="Back to File view" title="Back to File view" onClick={() => choose("file", false)}>
        <X size={12} aria-hidden />
      </button>
      {menu?.kind === "views" && (
        <ContextMenu x={menu.x} y={menu.y} label="Views" onClose={() => setMenu(null)}>
          {props.scopes.folder && <MenuItem onSelect={() => choose("folder", false)}>Folder view</MenuItem>}
          {props.scopes.folder?.hidesDocuments && <MenuItem onSelect={() => choose("folder", true)}>Custom view · Folder</MenuItem>}
          {props.scopes.project && <MenuItem onSelect={() => choose("project", false)}>Project view</MenuItem>}
          {props.scopes.project?.hidesDocuments && <MenuItem onSelect={() => choose("project", true)}>Custom view · Project</MenuItem>}
          <MenuItem onSelect={() => choose("file", false)}>File view</MenuItem>
        </ContextMenu>
      )}
      {menu?.kind === "files" && (
        <ContextMenu x={menu.x} y={menu.y} label="Files in this view" onClose={() => setMenu(null)} className="editor-view-files">
          {props.files.map((file) => {
            const current = file.path === props.activeFile;
            return (
              <label key={file.path} className={`context-menu-item editor-view-file${current ? " disabled" : ""}`} title={current ? "The file you're in always shows" : file.path}>
                <input type="checkbox" checked={current || file.shown} disabled={current} onChange={(event) => props.onToggleFile(file.path, event.target.checked)} />
                {basename(file.path)}
              </label>
            );
          })}
          {someHidden && <MenuItem onSelect={props.onShowAll}>Show all files</MenuItem>}
          <MenuSeparator />
          <label className="context-menu-item">
            <input type="checkbox" checked={props.grid} onChange={(event) => props.onGridChange(event.target.checked)} />
            Grid
          </label>
          <div className="context-menu-item editor-view-columns">
            <span aria-hidden="true">Columns</span>
            <ScrubbableNumber
              label="Columns"
              value={props.gridColumns}
              min={0}
              max={GRID_COLUMNS_MAX}
              onChange={props.onGridColumnsChange}
              formatValue={(columns) => (columns === 0 ? "Auto" : String(columns))}
            />
          </div>
          <label className="context-menu-item">
            <input type="checkbox" checked={props.showEmpty} onChange={(event) => props.onShowEmptyChange(event.target.checked)} />
            Show empty files
          </label>
        </ContextMenu>
      )}
    </div>
  );
}
