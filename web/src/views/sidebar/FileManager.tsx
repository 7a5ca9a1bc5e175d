// The File Manager: a non-modal dialog over the window with the library's
// complete tree, narrowed by a Project and a Folder filter. Escape closes it
// (see `escapeClosesPanel`), and the focus goes back where it was.
import { useEffect, useMemo, useRef } from "react";
import type { FileTreeNode } from "../../model/appState";
import { visibilityModeOf, type Group, type Project } from "../../model/projectLayout";
import {
  fileManagerTree, filtersDiffer, folderFilterLabels, NO_FILTER_MATCHES, UNAVAILABLE_FOLDER, UNAVAILABLE_PROJECT, type FileManagerFilters,
} from "../../model/sidebarLists";
import type { SidebarController, TreeDrag } from "../../stores/sidebar";
import { FileTree } from "./FileTree";
import { escapeClosesPanel } from "./panelEscape";
import type { RowContextMenuHandler } from "./rowContextMenu";
import { useCell } from "./useCell";
import { platformWords } from "../../platform/platformWords";

type Settings = Readonly<Record<string, unknown>>;

export interface FileManagerActions {
  connectFiles(): void;
  connectFolder(): void;
  newFile(): void;
  newFolder(): void;
}

export interface FileManagerProps {
  settings: Settings;
  /** The complete tree: the library and every referenced document. */
  roots: readonly FileTreeNode[];
  controller: SidebarController;
  drag: TreeDrag;
  activeFile: string | null;
  actions: FileManagerActions;
  onSettingsChange(patch: Record<string, unknown>): void;
  onRowContextMenu?: RowContextMenuHandler;
  onClose(): void;
}

const DEFAULT_FILTERS: FileManagerFilters = { projectId: null, groupId: null, searchQuery: "", searchFields: { name: true, content: true, notes: true, tasks: true, resources: true } };
const records = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export function FileManager(props: FileManagerProps) {
  const { settings, onClose } = props;
  const projects = records<Project>(settings.projects);
  const groups = records<Group>(settings.fileGroups);
  const filters = { ...DEFAULT_FILTERS, ...(settings.fileManagerFilters as Partial<FileManagerFilters> | undefined) };
  const setFilters = (change: Partial<FileManagerFilters>) => props.onSettingsChange({ fileManagerFilters: { ...filters, ...change } });
  const mode = visibilityModeOf(settings.projectLayout as { migrationStatus?: string } | undefined);
  const roots = useMemo(
    () => fileManagerTree(props.roots, filters, { projects, groups, mode }),
    [props.roots, filters.projectId, filters.groupId, settings.projects, settings.fileGroups, mode],
  );
  const dialog = useRef<HTMLDivElement>(null);
  // A document dragged out of the dialog must reach the drop targets behind it.
  const dragState = useCell(props.drag.state);
  const pressedInside = useRef(false);
  const inert = pressedInside.current && dragState.active;
  useEffect(() => {
    const onPress = (event: PointerEvent) => void (pressedInside.current = dialog.current?.contains(event.target as Node) === true);
    document.addEventListener("pointerdown", onPress, true);
    return () => document.removeEventListener("pointerdown", onPress, true);
  }, []);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const returnTo = document.activeElement as HTMLElement | null;
    const onKey = (event: KeyboardEvent) => {
      if (!escapeClosesPanel(event, dialog.current, props.drag.state.get().active)) return;
      event.preventDefault();
      close.current();
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      returnTo?.focus?.();
    };
  }, [props.drag]);

  const projectKnown = filters.projectId === null || projects.some((project) => project.id === filters.projectId);
  const folderKnown = filters.groupId === null || groups.some((group) => group.id === filters.groupId);
  const filtered = filters.projectId !== null || filters.groupId !== null;
  return (
    <div
      ref={dialog}
      className={`file-manager${inert ? " file-manager--inert" : ""}`}
      role="dialog"
      aria-modal="false"
      aria-label="File Manager"
      inert={inert}
    >
      <div className="file-manager__head">
        <h2>File Manager</h2>
        <button type="button" aria-label="Close File Manager" onClick={onClose}>×</button>
      </div>
      <p className="file-manager__description">Browse your Velmar files and connect files or folders from anywhere on your {platformWords.computer}.</p>
      <div className="file-manager__actions">
        <button type="button" onClick={props.actions.connectFiles}>Connect Files</button>
        <button type="button" onClick={props.actions.connectFolder}>Connect Folder</button>
        <button type="button" onClick={props.actions.newFile}>New File</button>
        <button type="button" onClick={props.actions.newFolder}>New Folder</button>
      </div>
      <div className="file-manager__filters">
        <label>
          Project
          <select value={filters.projectId ?? ""} onChange={(event) => setFilters({ projectId: event.target.value || null })}>
            <option value="">All projects</option>
            {projectKnown ? null : <option value={filters.projectId!}>{UNAVAILABLE_PROJECT}</option>}
            {projects.map((project) => (
              <option key={project.id} value={project.id}>{project.name}</option>
            ))}
          </select>
        </label>
        <label>
          Folder
          <select value={filters.groupId ?? ""} onChange={(event) => setFilters({ groupId: event.target.value || null })}>
            <option value="">All folders</option>
            {folderKnown ? null : <option value={filters.groupId!}>{UNAVAILABLE_FOLDER}</option>}
            {folderFilterLabels(groups, projects).map((entry) => (
              <option key={entry.id} value={entry.id}>{entry.label}</option>
            ))}
          </select>
        </label>
        <button type="button" disabled={!filtersDiffer(filters)} onClick={() => props.onSettingsChange({ fileManagerFilters: DEFAULT_FILTERS })}>
          Reset filters
        </button>
      </div>
      <div className="file-manager__tree">
        {filtered && roots.length === 0 ? (
          <p className="sidebar-empty">{NO_FILTER_MATCHES}</p>
        ) : (
          <FileTree
            roots={roots}
            activeFile={props.activeFile}
            controller={props.controller}
            drag={props.drag}
            onRowContextMenu={props.onRowContextMenu}
            onOpenFolder={props.actions.connectFolder}
            newFile={null}
            onCreateFile={async () => false}
            onCancelNewFile={() => undefined}
            marksDragRows
            folderColors={settings.groupColorsEnabled !== false ? ((settings.folderColors ?? {}) as Record<string, string>) : null}
          />
        )}
      </div>
      <p className="file-manager__footer">Drag files to Next, Folders, the Planner, the Board, or Today while its panel is open.</p>
    </div>
  );
}
