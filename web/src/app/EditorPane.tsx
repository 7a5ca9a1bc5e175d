// The editor mode's pane: the current document in the Markdown editor with
// its outline column and settings, or the empty state.
import { Suspense, useEffect, useRef, useState, type ReactNode } from "react";
import { documentTextSource, useDocumentSetView, type DocumentSet, type StateCell } from "../stores/activation";
import type { EditorProjectSettings } from "../model/appState/types";
import { sameStateValue } from "../model/appState/values";
import type { MarkdownEditorHandle, MarkdownEditorProps } from "../views/editor";
import { LoadingSign, lazyWithPreload } from "../ui";
import { EDITOR_PLACEHOLDER, EditorPaneContent, EditorSettingsButton, LiveText, type EditorSettingKey, type ShownAlready, type Statistic } from "./window";
import type { MarkdownHeading, MarkdownMarker } from "../model/markdown";
import { pageActions, sectionsFromMarkers } from "./editorPages";
import { OutlinePanel } from "../views/outline";
import { ConflictCopyNotice } from "./ConflictCopyNotice";
import { EditorStackPane, type RecentHold } from "./EditorStackPane";
import { useEditorFocusRequest } from "./editorFocusRequest";
import { useRetiringEditors } from "./retiringEditors";
import type { FrameData } from "./applyLoadedState";
import type { TableWidthEntry } from "../views/editor/tables/tableWidths";
import type { StackRepository } from "../views/editorStack";

export type EditorPaneProps = {
  documents: DocumentSet;
  /** The editor settings in force. */
  values: EditorProjectSettings;
  onSettingChange: <K extends EditorSettingKey>(key: K, value: EditorProjectSettings[K]) => void;
  /** The one selected Project, which may keep its own copy of the settings. */
  project: { name: string; ownCopy: boolean } | null;
  onChooseScope: (scope: "all" | "project") => void;
  /** Offered while nothing is open and the one selected Project has no Overview. */
  onCreateOverview?: () => void;
  focusMode: boolean;
  onFocusModeChange: (on: boolean) => void;
  theme: "dark" | "light";
  statistic: Statistic;
  onStatisticChange: (statistic: Statistic) => void;
  /** Shown instead of the editor while the document asked for is locked. */
  lockedGate?: ReactNode;
  /** The saved state: the library for Folder and Project views, table widths and the synonym setting. */
  settings: FrameData;
  updateSettings: (patch: FrameData) => void;
  /** The document store the stack's blocks are bound to. */
  store: StackRepository;
  /** Offers an editor operation (a page change) for undo; `undo` undoes it in the editor. */
  offerEditorUndo: (filePath: string, message: string, undo: () => void) => void;
  recent?: RecentHold;
  /** The document whose editor takes the cursor at its end once shown (a document just made from the shortcut). */
  focusEndRequest?: StateCell<string | null>;
};

// The editor is the largest part of the page: it loads when a document is
// first shown, so the window paints without waiting for it.
export const MarkdownEditor = lazyWithPreload<MarkdownEditorProps>(() =>
  import("../views/editor").then((module) => ({ default: module.MarkdownEditor })),
);

// The editor reports its outline at every pause in typing and on every
// visit: an outline like the one shown keeps the pane from drawing again.
const unlessSame =
  <T,>(next: T) =>
  (current: T): T =>
    sameStateValue(current, next) ? current : next;

/**
 * The editor's new text to the document set. The visual editor already shows
 * its own: the editor is drawn with it after the next frame. The raw text
 * area must be given its text at once.
 */
export function reportEdit(documents: Pick<DocumentSet, "handleContentChange">, text: string, origin: "visual" | "raw", shownAlready: ShownAlready): void {
  if (origin === "visual") shownAlready(() => documents.handleContentChange(text));
  else documents.handleContentChange(text);
}

/** The saved table widths after a document's tables were resized: its entry replaced, or dropped when none are left. */
export function tableWidthsPatch(settings: FrameData, path: string, entries: TableWidthEntry[]): FrameData {
  const { [path]: _previous, ...others } = (settings.tableColumnWidths ?? {}) as Record<string, unknown>;
  return { tableColumnWidths: entries.length ? { ...others, [path]: entries } : others };
}

export function EditorPane({ documents, values, onSettingChange, project, onChooseScope, onCreateOverview, focusMode, onFocusModeChange, theme, statistic, onStatisticChange, settings, updateSettings, store, lockedGate, offerEditorUndo, recent, focusEndRequest }: EditorPaneProps) {
  const state = useDocumentSetView(documents);
  const editor = useRef<MarkdownEditorHandle | null>(null);
  const [headings, setHeadings] = useState<MarkdownHeading[]>([]);
  const [markers, setMarkers] = useState<MarkdownMarker[]>([]);
  // The page shown alone in the editor; every document opens showing all of its pages.
  const [activePage, setActivePage] = useState<string | null>(null);
  const path = state.activeFile;
  const attachEditor = useEditorFocusRequest(focusEndRequest, path, editor);
  const data = path === null ? undefined : state.fileDataMap[path];
  const pagesOn = data?.editorTabsEnabled === true;
  useEffect(() => {
    setActivePage(null);
    setMarkers(unlessSame<MarkdownMarker[]>([]));
  }, [path]);
  const showPage = (id: string | null) => {
    setActivePage(id);
    editor.current?.setActiveTabFilter(id === null ? null : [id]);
  };
  // The document's page list follows the markers in its text.
  const markersChanged = (next: MarkdownMarker[]) => {
    setMarkers(unlessSame(next));
    const current = documents.state.get();
    const known = current.activeFile === null ? undefined : current.fileDataMap[current.activeFile];
    const sections = known && sectionsFromMarkers(next, known.editorSections);
    if (sections) documents.updateFileData(current.activeFile!, { editorSections: sections });
  };
  const pages = pageActions({
    editor: () => editor.current,
    active: activePage,
    show: showPage,
    offerUndo: (message) => path !== null && offerEditorUndo(path, message, () => editor.current?.undo()),
    now: Date.now,
  });
  const gated = lockedGate !== undefined && lockedGate !== null;
  const hasDocument = state.activeFile !== null || gated;
  const stackView = state.activeFile !== null && !gated && values.view !== "file" ? values.view : null;
  const widths = (settings.tableColumnWidths ?? {}) as Record<string, unknown>;
  const saveWidths = (path: string, entries: TableWidthEntry[]) => updateSettings(tableWidthsPatch(settings, path, entries));
  // The store's id survives the move into a conflict copy, so the editor keeps its place.
  const documentKey = state.activeFile === null ? null : (documents.store.findIdByPath(state.activeFile) ?? state.activeFile);
  const editors = useRetiringEditors(documentKey, !gated && stackView === null && state.activeFile !== null);
  return (
    <EditorPaneContent
      canvasMode={values.canvasMode}
      hasDocument={hasDocument}
      fileView={stackView === null}
      showOutline={values.showOutline}
      loading={state.opening !== null && state.opening !== state.activeFile}
      onOpenOutline={() => onSettingChange("showOutline", true)}
      onCreateOverview={onCreateOverview}
      header={
        <EditorSettingsButton
          values={values}
          onChange={onSettingChange}
          project={project}
          onChooseScope={onChooseScope}
          pages={data === undefined || stackView !== null ? null : pagesOn}
          onPagesChange={(on) => {
            if (path === null) return;
            documents.updateFileData(path, { editorTabsEnabled: on });
            if (!on) showPage(null);
          }}
          focusMode={focusMode}
          onFocusModeChange={onFocusModeChange}
          statistic={statistic}
          onStatisticChange={onStatisticChange}
        />
      }
      outline={
        <OutlinePanel
          headings={headings}
          markers={markers}
          editorSections={data?.editorSections ?? []}
          activeSectionId={activePage}
          pagesEnabled={pagesOn && stackView === null}
          onScrollToPos={(pos) => editor.current?.scrollToPos(pos)}
          {...pages}
          onClose={() => onSettingChange("showOutline", false)}
        />
      }
    >
      {gated ? (
        lockedGate
      ) : stackView !== null ? (
        <EditorStackPane
          view={stackView}
          documents={documents}
          store={store}
          activeFile={state.activeFile!}
          settings={settings}
          updateSettings={updateSettings}
          values={values}
          onSettingChange={onSettingChange}
          theme={theme}
          onActiveHandle={attachEditor}
          recent={recent}
        />
      ) : hasDocument ? (
        <div className="editor-document">
          {state.activeFile !== null && state.conflictCopies[state.activeFile] !== undefined && (
            <ConflictCopyNotice
              copy={state.activeFile}
              original={state.conflictCopies[state.activeFile]}
              onOpenOriginal={(path) => void documents.requestDocumentActivation({ path, source: "group" })}
            />
          )}
          <Suspense fallback={<LoadingSign />}>
          {/* Only the editor follows the text as it is typed; the pane and its outline do not. */}
          <LiveText source={documentTextSource(documents)} drawnAtOnceBy={values.rawMode}>
          {(content, shownAlready, mark) => {
            const shown = {
              value: content,
              valueMark: mark,
              onChange: (text: string, origin: "visual" | "raw") => reportEdit(documents, text, origin, shownAlready),
              onHeadingsChange: (next: MarkdownHeading[]) => setHeadings(unlessSame(next)),
              outlineShown: values.showOutline,
              onTabMarkersChange: markersChanged,
              placeholder: EDITOR_PLACEHOLDER,
              rawMode: values.rawMode,
              markdownColors: values.markdownColors,
              colorMode: theme,
              pageMode: !values.canvasMode,
              synonymsEnabled: settings.synonymsEnabled === true,
              tableWidths: widths[state.activeFile!],
              onTableWidthsChange: (entries: TableWidthEntry[]) => saveWidths(state.activeFile!, entries),
            };
            editors.drawn(shown);
            // The shown editor first: what looks for the editor finds it before any retiring one.
            return [
              <MarkdownEditor key={editors.key} ref={attachEditor} {...shown} />,
              ...editors.retiring.map(({ key, props }) => <MarkdownEditor key={key} {...props} retired onRetired={() => editors.retired(key)} />),
            ];
          }}
          </LiveText>
          </Suspense>
        </div>
      ) : null}
    </EditorPaneContent>
  );
}
