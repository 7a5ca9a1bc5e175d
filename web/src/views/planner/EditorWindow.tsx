// The three-day view's editor window: the active file's editor at the left of
// the days, with its own settings. Closing, it keeps what it shows until its
// closing transition has ended.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../ui";

/** The closing transition's length (planner.css); the window goes after it even when no transition runs. */
export const EDITOR_CLOSE_MS = 220;

/** Whether the window is drawn and what it shows: while closing, the content it had when open. */
export function useEditorWindow(open: boolean, content: ReactNode): { shown: boolean; content: ReactNode; closed(): void } {
  const [shown, setShown] = useState(open);
  const kept = useRef(content);
  if (open) kept.current = content;
  useEffect(() => {
    if (open) setShown(true);
  }, [open]);
  return { shown: open || shown, content: kept.current, closed: () => !open && setShown(false) };
}

export interface EditorWindowProps {
  closing: boolean;
  canvasMode: boolean;
  onCanvasModeChange(on: boolean): void;
  onClosed(): void;
  children: ReactNode;
}

export function EditorWindow({ closing, canvasMode, onCanvasModeChange, onClosed, children }: EditorWindowProps) {
  const [menu, setMenu] = useState(false);
  const bar = useRef<HTMLDivElement>(null);
  useDismiss([bar], () => setMenu(false), menu);
  const done = useRef(onClosed);
  done.current = onClosed;
  useEffect(() => {
    if (!closing) return;
    const timer = setTimeout(() => done.current(), EDITOR_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [closing]);
  return (
    <section
      className={`planner-editor-window${closing ? " planner-editor-window--closing" : ""}${canvasMode ? "" : " planner-editor-window--page-mode"}`}
      aria-label="Editor window"
      onTransitionEnd={(event) => closing && event.target === event.currentTarget && onClosed()}
    >
      <div className="planner-editor-window-bar" ref={bar}>
        <button type="button" aria-label="Editor window settings" title="Editor window settings" aria-expanded={menu} onClick={() => setMenu(!menu)}>
          ⚙
        </button>
        {menu && (
          <div role="menu" aria-label="Editor window settings" className="planner-menu planner-editor-window-menu">
            <button type="button" role="menuitemcheckbox" aria-checked={canvasMode} className="planner-settings-row" onClick={() => onCanvasModeChange(!canvasMode)}>
              <span>Canvas mode</span>
              <span className="planner-settings-state">{canvasMode ? "ON" : "OFF"}</span>
            </button>
          </div>
        )}
      </div>
      <div className="planner-editor-window-body">{children}</div>
    </section>
  );
}
