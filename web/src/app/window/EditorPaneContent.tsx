import type { ReactNode } from "react";
import { LoadingSign } from "../../ui";

export type EditorPaneContentProps = {
  /** Canvas mode for the current scope turns the page look off. */
  canvasMode: boolean;
  hasDocument: boolean;
  /** The document is shown on its own rather than in a Folder or Project view. */
  fileView: boolean;
  showOutline: boolean;
  outline?: ReactNode;
  onOpenOutline: () => void;
  /** Offered when nothing is open and the single selected Project has no Overview. */
  onCreateOverview?: () => void;
  /** Above the content, such as the view pill. */
  header?: ReactNode;
  /** A document asked for is still on its way. */
  loading?: boolean;
  children?: ReactNode;
};

/** The editor pane: the outline column or its button, the editor, or the empty state. */
export function EditorPaneContent(props: EditorPaneContentProps) {
  const withOutline = props.hasDocument && props.fileView;
  return (
    <div className={`editor-content${props.canvasMode ? "" : " editor-content--page-mode"}`}>
      {props.header}
      {props.loading && <LoadingSign />}
      {withOutline &&
        (props.showOutline && props.outline ? (
          <div className="editor-outline-column">{props.outline}</div>
        ) : (
          <button type="button" className="open-outline-btn" onClick={props.onOpenOutline}>
            Open outline
          </button>
        ))}
      {props.hasDocument ? (
        props.children
      ) : (
        <div className="editor-empty">
          <p className="editor-empty__title">No file selected</p>
          <p className="editor-empty__hint">Open a file from the sidebar or create a new one</p>
          {props.onCreateOverview && (
            <button type="button" className="editor-empty__action" onClick={props.onCreateOverview}>
              Create Overview
            </button>
          )}
        </div>
      )}
    </div>
  );
}

/** The placeholder the Markdown editor shows in an empty document. */
export const EDITOR_PLACEHOLDER = "Start typing markdown here...";
