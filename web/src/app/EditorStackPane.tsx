// The editor pane in Folder and Project views: the view pill over the stack
// of the scope's files, bound to the document set and the saved state.
import { Suspense, useEffect, useMemo, useRef, useState } from "react";
import type { BatchOptions, DocumentSet } from "../stores/activation";
import { useWithoutEmptyDocuments } from "./emptyDocuments";
import type { EditorProjectSettings, FileTreeNode, PanelView } from "../model/appState/types";
import type { Group, Project } from "../model/projectLayout/records";
import { existingOverviewFile } from "../model/sidebar";
import { hideInView, isViewNarrowed, resolvePanelView, showInView, visiblePaths, type CustomViewLists } from "../views/planner";
import type { MarkdownEditorHandle } from "../views/editor";
import type { EditorStackActions, EditorStackViewProps, StackRepository } from "../views/editorStack";
import { lazyWithPreload } from "../ui";
import { EditorViewPill, type EditorSettingKey } from "./window";
import type { FrameData } from "./applyLoadedState";

const EditorStackView = lazyWithPreload<EditorStackViewProps>(() => import("../views/editorStack"));

/** Fetches the stacked editor ahead of its first use. */
export const preloadEditorStack = () => EditorStackView.preload();

export type EditorStackPaneProps = {
  view: "folder" | "project";
  documents: DocumentSet;
  store: StackRepository;
  activeFile: string;
  settings: FrameData;
  updateSettings: (patch: FrameData) => void;
  values: EditorProjectSettings;
  onSettingChange: <K extends EditorSettingKey>(key: K, value: EditorProjectSettings[K]) => void;
  theme: "dark" | "light";
  onActiveHandle: (handle: MarkdownEditorHandle | null) => void;
  /** Recent: a document the stack makes current is held, and joins once the stack closes. */
  recent?: RecentHold;
};

export interface RecentHold {
  hold(path: string): void;
  release(): void;
}

const list = <T,>(value: unknown) => (Array.isArray(value) ? (value as T[]) : []);
const record = <T,>(value: unknown) => (value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, T>) : {});

export function EditorStackPane(props: EditorStackPaneProps) {
  const { view, documents, activeFile, settings, updateSettings, values } = props;
  const projects = list<Project>(settings.projects);
  const fileGroups = list<Group>(settings.fileGroups);
  const fileTree = list<FileTreeNode>(settings.fileTree);
  const resolved = resolvePanelView({ view, activeFile, fileGroups, projects, fileTree });
  const hidden = record<string[]>(settings.editorViewHidden) as CustomViewLists;
  const customOff = list<string>(settings.editorViewCustomOff);
  // The path the user focused in the stack: its activation must not scroll the stack.
  const [followed, setFollowed] = useState<string | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const scopeKey = resolved.kind === "list" ? resolved.scopeKey : "";
  const scopePaths = resolved.kind === "list" ? resolved.paths : [];
  const customOn = resolved.kind === "list" && !customOff.includes(scopeKey) && isViewNarrowed(hidden, scopeKey);
  const emptyCheck = useMemo(
    () => ({
      getBodyByPath: (path: string) => props.store.getBodyByPath(path),
      subscribe: (listener: () => void) => props.store.subscribe(listener),
      loadDocumentDataBatch: (paths: readonly string[], options: BatchOptions) => documents.loadDocumentDataBatch(paths, options),
    }),
    [props.store, documents],
  );
  const listed = useWithoutEmptyDocuments(scopePaths, activeFile, values.showEmpty, emptyCheck);
  const shown = customOn ? visiblePaths(hidden, scopeKey, listed, activeFile) : listed;
  const scopeOf = (kind: "folder" | "project") => {
    const other = resolvePanelView({ view: kind, activeFile, fileGroups, projects, fileTree });
    return other.kind === "list" ? { hidesDocuments: isViewNarrowed(hidden, other.scopeKey) } : null;
  };
  const project = view === "project" ? projects.find((candidate) => scopeKey === `project:${candidate.id}`) : undefined;
  const overview = project ? existingOverviewFile(fileTree, project) : null;

  const activate = (path: string) => void documents.requestDocumentActivation({ path, source: "group" });
  // Leaving the Folder or Project view closes the stack.
  useEffect(() => () => latest.current.recent?.release(), []);
  const setHidden = (next: Record<string, string[]>) => updateSettings({ editorViewHidden: next, editorViewCustomOff: customOff.filter((key) => key !== scopeKey) });

  const actions: EditorStackActions = {
    loadDocument: async (path) => {
      await documents.loadDocumentData(path);
      const id = props.store.findIdByPath(path);
      if (id === undefined) throw new Error(`Document is no longer loaded: ${path}`);
      return id;
    },
    onLoadError: (path, error) => documents.routeDocumentError(error, path, "open"),
    onBodyChange: (path, body) => documents.handleDocumentBodyChange(path, body),
    onTableWidthsChange: (path, widths) => {
      const { [path]: _previous, ...others } = record<unknown>(latest.current.settings.tableColumnWidths);
      updateSettings({ tableColumnWidths: widths.length ? { ...others, [path]: widths } : others });
    },
    onResolveConflict: (path) => activate(path),
    onOpenInFileView: (path) => {
      props.onSettingChange("view", "file");
      activate(path);
    },
    onHideFile: (path) => setHidden(hideInView(hidden, scopeKey, path, scopePaths)),
    onActiveHandle: (handle) => latest.current.onActiveHandle(handle),
    onFocusBlock: (path) => {
      setFollowed(path);
      props.recent?.hold(path);
      activate(path);
    },
    onCloseOutline: () => props.onSettingChange("showOutline", false),
  };

  return (
    <div className="editor-stack-pane">
      <EditorViewPill
        view={view}
        resolved={resolved.kind === "list" ? resolved : { kind: "unavailable", reason: resolved.kind === "unavailable" ? resolved.reason : "not-listed" }}
        customOn={customOn}
        shownCount={shown.length}
        scopes={{ folder: scopeOf("folder"), project: scopeOf("project") }}
        onChooseView={(next: PanelView, custom) => {
          props.onSettingChange("view", next);
          if (next === "file") return;
          const nextScope = resolvePanelView({ view: next, activeFile, fileGroups, projects, fileTree });
          if (nextScope.kind !== "list") return;
          const off = customOff.filter((key) => key !== nextScope.scopeKey);
          updateSettings({ editorViewCustomOff: custom ? off : [...off, nextScope.scopeKey] });
        }}
        files={listed.map((path) => ({ path, shown: shown.includes(path) }))}
        activeFile={activeFile}
        onToggleFile={(path, show) => setHidden(show ? showInView(hidden, scopeKey, path, scopePaths) : hideInView(hidden, scopeKey, path, scopePaths))}
        onShowAll={() => setHidden(Object.fromEntries(Object.entries(hidden).filter(([key]) => key !== scopeKey)) as Record<string, string[]>)}
        grid={values.grid}
        gridColumns={values.gridColumns}
        showEmpty={values.showEmpty}
        onGridChange={(on) => props.onSettingChange("grid", on)}
        onGridColumnsChange={(columns) => props.onSettingChange("gridColumns", columns)}
        onShowEmptyChange={(on) => props.onSettingChange("showEmpty", on)}
      />
      {resolved.kind === "list" && (
        <Suspense fallback={null}>
          <EditorStackView
            scopeKey={scopeKey}
            paths={shown}
            activePath={activeFile}
            activeFollowed={followed === activeFile}
            overviewPaths={overview ? [overview] : []}
            repository={props.store}
            actions={actions}
            tableColumnWidths={record<unknown>(settings.tableColumnWidths)}
            rawMode={values.rawMode}
            markdownColors={values.markdownColors}
            colorMode={props.theme}
            pageMode={!values.canvasMode}
            synonymsEnabled={settings.synonymsEnabled === true}
            readOnly={false}
            outlineOpen={values.showOutline}
            grid={values.grid}
            gridColumns={values.gridColumns}
          />
        </Suspense>
      )}
    </div>
  );
}
