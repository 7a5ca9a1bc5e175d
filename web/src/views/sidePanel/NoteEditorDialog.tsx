// The note editor: a note's own ("Edit note", modal) or a resource's connected note
// ("Edit connected note", not modal). The text saves as the user types.
import { useEffect, useMemo, useRef, useState } from "react";
import { noteEditorHeight } from "../../model/sidebar";
import { ModalDialog } from "../../ui";
import { NoteDraftSaver, type SaverClock } from "./noteDraftSaver";

export interface NoteEditorTarget {
  kind: "note" | "resource";
  id: string;
  /** The resource's title for a connected note. */
  heading?: string;
  text: string;
}

export interface NoteEditorDialogProps {
  target: NoteEditorTarget;
  onSave: (target: NoteEditorTarget, text: string) => void;
  onClose: () => void;
  clock?: SaverClock;
  /** Receives how to save the waiting draft at once (for a change about to be made from outside). */
  flushRef?: { current: (() => void) | null };
}

export function NoteEditorDialog({ target, onSave, onClose, clock, flushRef }: NoteEditorDialogProps) {
  const [text, setText] = useState(target.text);
  const onSaveRef = useRef(onSave);
  onSaveRef.current = onSave;
  // One saver per note, bound to that note: switching notes saves the draft of
  // the one before it before the next is typed into.
  const key = `${target.kind}:${target.id}`;
  const saver = useMemo(() => new NoteDraftSaver((draft) => onSaveRef.current(target, draft), clock), [key]); // eslint-disable-line react-hooks/exhaustive-deps
  // Closing, switching notes and leaving the document all save the waiting draft.
  useEffect(() => {
    setText(target.text);
    if (flushRef) flushRef.current = () => saver.flush();
    return () => {
      if (flushRef) flushRef.current = null;
      saver.flush();
    };
  }, [saver]); // eslint-disable-line react-hooks/exhaustive-deps

  const connected = target.kind === "resource";
  const title = connected ? "Edit connected note" : "Edit note";
  const close = () => {
    saver.flush();
    onClose();
  };
  const dialog = (
    <ModalDialog className="dialog side-panel-note-editor" modal={!connected} aria-label={title} onRequestClose={close}>
      <h2 className="dialog-title">{connected ? target.heading || "Connected note" : title}</h2>
      <textarea
        className="side-panel-note-editor-text"
        aria-label={title}
        value={text}
        autoFocus
        style={{ height: noteEditorHeight(text) }}
        placeholder={connected ? "Write a note for this resource…" : undefined}
        onChange={(event) => {
          setText(event.target.value);
          saver.type(event.target.value);
        }}
        onBlur={() => saver.flush()}
      />
      <p className="side-panel-note-editor-footer">
        {connected ? "Autosaves as you type · Arrow keys browse Resources when focus is outside the note" : "Autosaves as you type"}
      </p>
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={close}>
          Close
        </button>
      </div>
    </ModalDialog>
  );
  if (connected) return dialog;
  return (
    <div className="dialog-overlay" onMouseDown={(event) => event.target === event.currentTarget && close()}>
      {dialog}
    </div>
  );
}
