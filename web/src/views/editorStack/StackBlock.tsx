// One file of the stack with a live editor, bound to the shared document store.
import { EyeOff, FileText, Star } from "lucide-react";
import { useEffect, useState, type Ref } from "react";
import { MarkdownEditor, useValueMark, type MarkdownEditorHandle } from "../editor";
import type { EditorStackActions, StackEditorSettings, StackRepository } from "./types";

export const CONFLICT_NOTICE = "This file changed outside Velmar. It is read-only here until the conflict is resolved.";
export const SAVE_ERROR_NOTICE = "Velmar couldn't save this file yet. Your changes are kept.";
export const LOAD_ERROR_NOTICE = "This file couldn't be opened.";
const EDITOR_PLACEHOLDER_TEXT = "Start typing markdown here...";

export const blockName = (path: string) => (path.split("/").pop() ?? path).replace(/\.[^./]+$/, "");

export interface StackBlockProps {
  path: string;
  overview: boolean;
  repository: StackRepository;
  actions: EditorStackActions;
  settings: StackEditorSettings;
  tableWidths: unknown;
  editorRef: Ref<MarkdownEditorHandle>;
  onArrowEdge: (direction: "up" | "down") => boolean;
}

/** The store's snapshot of one document, following its changes. */
function useDocument(repository: StackRepository, id: string | null) {
  const [doc, setDoc] = useState(() => (id === null ? undefined : repository.getState(id)));
  useEffect(() => {
    if (id === null) return;
    setDoc(repository.getState(id));
    return repository.subscribe(({ documentIds }) => {
      if (documentIds.includes(id)) setDoc(repository.getState(id));
    });
  }, [repository, id]);
  return doc;
}

export function StackBlock({ path, overview, repository, actions, settings, tableWidths, editorRef, onArrowEdge }: StackBlockProps) {
  const [id, setId] = useState<string | null>(() => repository.findIdByPath(path) ?? null);
  const [failed, setFailed] = useState(false);
  const name = blockName(path);

  useEffect(() => {
    let current = true;
    actions.loadDocument(path).then(
      (loaded) => current && setId(loaded),
      (error: unknown) => {
        if (!current) return;
        setFailed(true);
        actions.onLoadError(path, error);
      },
    );
    return () => {
      current = false;
    };
    // Loading follows the path alone; the actions are the host's.
  }, [path]);

  useEffect(() => (id === null ? undefined : repository.retain(id)), [repository, id]);
  const doc = useDocument(repository, id);
  const persistence = doc?.persistence.kind;
  const conflict = persistence === "conflict";
  // The store counts each change of a document (its text's among them): the
  // editor compares that count, not the long text, with its own.
  const versionOf = (state: typeof doc) => (state ? `${state.id}:${state.localVersion}` : undefined);
  const { mark, report } = useValueMark(versionOf(doc), () => versionOf(id === null ? undefined : repository.getState(id)));

  return (
    <>
      <header className="editor-stack-block__header">
        <button type="button" className="editor-stack-block__name" title="Open in File view" onClick={() => actions.onOpenInFileView(path)}>
          {overview ? <Star size={13} aria-label="Overview" /> : <FileText size={13} aria-hidden />}
          {name}
        </button>
        <button type="button" className="editor-stack-block__hide" title="Hide from this view" aria-label={`Hide ${name} from this view`} onClick={() => actions.onHideFile(path)}>
          <EyeOff size={13} aria-hidden />
        </button>
      </header>
      {conflict && (
        <div className="editor-stack-block__notice" role="status">
          {CONFLICT_NOTICE}{" "}
          <button type="button" onClick={() => actions.onResolveConflict(path)}>
            Resolve
          </button>
        </div>
      )}
      {persistence === "error" && (
        <div className="editor-stack-block__notice" role="status">
          {SAVE_ERROR_NOTICE}
        </div>
      )}
      {failed ? (
        <div className="editor-stack-block__notice" role="alert">
          {LOAD_ERROR_NOTICE}
        </div>
      ) : doc ? (
        <MarkdownEditor
          ref={editorRef}
          value={doc.body}
          valueMark={mark}
          onChange={(body) => report(() => actions.onBodyChange(path, body))}
          placeholder={EDITOR_PLACEHOLDER_TEXT}
          rawMode={settings.rawMode}
          markdownColors={settings.markdownColors}
          colorMode={settings.colorMode}
          pageMode={settings.pageMode}
          synonymsEnabled={settings.synonymsEnabled}
          readOnly={settings.readOnly || conflict}
          tableWidths={tableWidths}
          onTableWidthsChange={(widths) => actions.onTableWidthsChange(path, widths)}
          onArrowEdge={onArrowEdge}
        />
      ) : (
        <div className="editor-stack-block__loading" />
      )}
    </>
  );
}
