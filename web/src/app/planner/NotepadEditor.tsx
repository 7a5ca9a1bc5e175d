// A planner notepad drawn in the application's Markdown editor, in the
// window's theme; the editor loads with the planner if it has not yet.
import { Suspense, useImperativeHandle, useRef } from "react";
import type { MarkdownEditorHandle } from "../../views/editor";
import { resolveTheme, useSystemPrefersDark } from "../../model/theme";
import type { NotepadEditorProps } from "../../views/planner";
import { editorSettingsInForce } from "../window";
import { editorSettingsSource } from "../editorSettingsBinding";
import { layoutSettingsFrom } from "../layoutBinding";
import { MarkdownEditor } from "../EditorPane";

export function NotepadEditor({ settings, ...props }: NotepadEditorProps & { settings: Record<string, unknown> }) {
  const theme = resolveTheme(layoutSettingsFrom(settings).themeMode, useSystemPrefersDark());
  const values = editorSettingsInForce(editorSettingsSource(settings)).values;
  const editor = useRef<MarkdownEditorHandle>(null);
  useImperativeHandle(props.ref, () => ({
    getSelectedText: () => editor.current?.getSelectedText() ?? "",
    deleteSelection: () => editor.current?.deleteSelection(),
  }));
  return (
    <Suspense fallback={null}>
      <MarkdownEditor value={props.value} onChange={props.onChange} placeholder={props.placeholder} markdownColors={values.markdownColors} colorMode={theme} ref={editor} />
    </Suspense>
  );
}
