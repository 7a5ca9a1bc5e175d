// The editor mode's pane: the current document in the Markdown editor with
// its outline column and settings, or the empty state.
import { useRef, useState } from "react";
import { useDocumentSetState, type DocumentSet } from "../activation";
import type { EditorProjectSettings } from "../appState/types";
import { MarkdownEditor, type MarkdownEditorHandle } from "../editor";
import {
  EDITOR_PLACEHOLDER,
  EditorPaneContent,
  EditorSettingsButton,
  editorSettingPatch,
  editorSettingsInForce,
  type EditorSettingsSource,
  type Statistic,
} from "../frameLayout";
import type { MarkdownHeading } from "../markdown";
import { OutlinePanel } from "../outline";
import type { FrameData } from "./applyLoadedState";

export type EditorPaneProps = {
  documents: DocumentSet;
  settings: FrameData;
  onSettingsChange: (patch: FrameData) => void;
  theme: "dark" | "light";
  statistic: Statistic;
  onStatisticChange: (statistic: Statistic) => void;
};

// Pages and per-Project settings need the planner and a Project selection,
// which this frame does not have yet.
const UNAVAILABLE = () => undefined;

/** Where the editor settings are read from: no Project selection exists yet, so the app state's own keys. */
export function editorSettingsSource(settings: FrameData): EditorSettingsSource {
  const copies = settings.editorProjectSettings;
  return {
    global: settings,
    projectCopies: copies && typeof copies === "object" ? (copies as Record<string, EditorProjectSettings>) : {},
    selectedProjectIds: [],
  };
}

export function EditorPane({ documents, settings, onSettingsChange, theme, statistic, onStatisticChange }: EditorPaneProps) {
  const state = useDocumentSetState(documents);
  const editor = useRef<MarkdownEditorHandle>(null);
  const [headings, setHeadings] = useState<MarkdownHeading[]>([]);
  const source = editorSettingsSource(settings);
  const { values } = editorSettingsInForce(source);
  const setSetting = <K extends keyof EditorProjectSettings>(key: K, value: EditorProjectSettings[K]) => {
    const patch = editorSettingPatch(source, key, value);
    onSettingsChange({ ...patch.global, ...(patch.projectCopies ? { editorProjectSettings: patch.projectCopies } : {}) });
  };
  const hasDocument = state.activeFile !== null;
  return (
    <EditorPaneContent
      canvasMode={values.canvasMode}
      hasDocument={hasDocument}
      fileView
      showOutline={values.showOutline}
      onOpenOutline={() => setSetting("showOutline", true)}
      header={
        <EditorSettingsButton
          values={values}
          onChange={setSetting}
          project={null}
          onChooseScope={UNAVAILABLE}
          pages={null}
          onPagesChange={UNAVAILABLE}
          focusMode={settings.focusMode === true}
          onFocusModeChange={(on) => onSettingsChange({ focusMode: on })}
          statistic={statistic}
          onStatisticChange={onStatisticChange}
        />
      }
      outline={
        <OutlinePanel
          headings={headings}
          markers={[]}
          editorSections={[]}
          activeSectionId={null}
          pagesEnabled={false}
          onScrollToPos={(pos) => editor.current?.scrollToPos(pos)}
          onSelectSection={UNAVAILABLE}
          onAddSection={UNAVAILABLE}
          onRenameSection={UNAVAILABLE}
          onDeleteSection={UNAVAILABLE}
          onReorderSections={UNAVAILABLE}
          onMoveUnpagedBundle={UNAVAILABLE}
          onClose={() => setSetting("showOutline", false)}
        />
      }
    >
      {hasDocument ? (
        <MarkdownEditor
          key={state.activeFile}
          ref={editor}
          value={state.content}
          onChange={(text) => documents.handleContentChange(text)}
          onHeadingsChange={setHeadings}
          placeholder={EDITOR_PLACEHOLDER}
          rawMode={values.rawMode}
          markdownColors={values.markdownColors}
          colorMode={theme}
          pageMode={!values.canvasMode}
        />
      ) : null}
    </EditorPaneContent>
  );
}
