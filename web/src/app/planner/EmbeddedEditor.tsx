// The editor drawn in the three-day view's editor window: the active
// document in the Markdown editor, saved like the editor mode's.
import { Suspense } from "react";
import { documentTextSource, useDocumentSetView } from "../../stores/activation";
import { resolveTheme, useSystemPrefersDark } from "../../model/theme";
import { EDITOR_PLACEHOLDER, editorSettingsInForce, LiveText } from "../window";
import { editorSettingsSource } from "../editorSettingsBinding";
import { layoutSettingsFrom } from "../layoutBinding";
import { MarkdownEditor, reportEdit, tableWidthsPatch } from "../EditorPane";
import type { FrameController } from "../frameController";

export function EmbeddedEditor({ frame, settings, canvasMode }: { frame: FrameController; settings: Record<string, unknown>; canvasMode: boolean }) {
  const state = useDocumentSetView(frame.documents);
  const theme = resolveTheme(layoutSettingsFrom(settings).themeMode, useSystemPrefersDark());
  const values = editorSettingsInForce(editorSettingsSource(settings)).values;
  const path = state.activeFile;
  if (path === null) return null;
  const widths = (settings.tableColumnWidths ?? {}) as Record<string, unknown>;
  return (
    <Suspense fallback={null}>
      <LiveText source={documentTextSource(frame.documents)} drawnAtOnceBy={values.rawMode}>
      {(content, shownAlready, mark) => (
      <MarkdownEditor
        key={frame.documents.store.findIdByPath(path) ?? path}
        value={content}
        valueMark={mark}
        onChange={(text, origin) => reportEdit(frame.documents, text, origin, shownAlready)}
        placeholder={EDITOR_PLACEHOLDER}
        rawMode={values.rawMode}
        markdownColors={values.markdownColors}
        colorMode={theme}
        pageMode={!canvasMode}
        synonymsEnabled={settings.synonymsEnabled === true}
        tableWidths={widths[path]}
        onTableWidthsChange={(entries) => frame.updateSettings(tableWidthsPatch(frame.settings.get(), path, entries))}
      />
      )}
      </LiveText>
    </Suspense>
  );
}
