// The editor mode's pane: the current document in the Markdown editor, or the empty state.
import { useDocumentSetState, type DocumentSet } from "../activation";
import { MarkdownEditor } from "../editor";
import { EDITOR_PLACEHOLDER, EditorPaneContent } from "../frameLayout";
import type { FrameData } from "./applyLoadedState";

export function EditorPane({ documents, settings, theme }: { documents: DocumentSet; settings: FrameData; theme: "dark" | "light" }) {
  const state = useDocumentSetState(documents);
  const hasDocument = state.activeFile !== null;
  return (
    <EditorPaneContent
      canvasMode={settings.canvasMode === true}
      hasDocument={hasDocument}
      fileView
      showOutline={false}
      onOpenOutline={() => undefined}
    >
      {hasDocument ? (
        <MarkdownEditor
          key={state.activeFile}
          value={state.content}
          onChange={(text) => documents.handleContentChange(text)}
          placeholder={EDITOR_PLACEHOLDER}
          rawMode={settings.rawMode === true}
          markdownColors={settings.markdownColors !== false}
          colorMode={theme}
          pageMode={settings.canvasMode !== true}
        />
      ) : null}
    </EditorPaneContent>
  );
}
