// The notepad's menu on selected text: the selection saved or moved into the
// active file as a task, a note or editor text, chosen by click or by its
// digit; a task asks for its section first when the file sorts tasks into sections.
import { useEffect, useRef, useState } from "react";
import { useDismiss } from "../../ui";

export interface NotepadTargets {
  /** Without an active file the menu is not offered. */
  activeFile: string | null;
  /** The active file's task sections while it uses them; null otherwise. */
  taskSections: readonly { id: string; name: string }[] | null;
  onSaveToTask(text: string, sectionId: string | null): void;
  onSaveToNote(text: string): void;
  onSaveToEditor(text: string): void;
}

type Target = "task" | "note" | "editor";

export const SELECTION_ENTRIES: readonly { label: string; target: Target; move: boolean }[] = [
  { label: "Save to Task", target: "task", move: false },
  { label: "Move to Task", target: "task", move: true },
  { label: "Copy to Note", target: "note", move: false },
  { label: "Move to Note", target: "note", move: true },
  { label: "Copy to Editor", target: "editor", move: false },
  { label: "Move to Editor", target: "editor", move: true },
];

export interface SelectionMenuProps {
  point: { x: number; y: number };
  text: string;
  targets: NotepadTargets;
  /** Takes the selection out of the notepad (the Move entries). */
  onRemoveSelection(): void;
  onClose(): void;
}

export function NotepadSelectionMenu({ point, text, targets, onRemoveSelection, onClose }: SelectionMenuProps) {
  const [asking, setAsking] = useState<{ move: boolean } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], onClose);
  const finish = (move: boolean, run: () => void) => {
    onClose();
    run();
    if (move) onRemoveSelection();
  };
  const choose = (index: number) => {
    const entry = SELECTION_ENTRIES[index];
    if (!entry) return;
    if (entry.target === "task" && targets.taskSections !== null) return setAsking({ move: entry.move });
    if (entry.target === "task") finish(entry.move, () => targets.onSaveToTask(text, null));
    else if (entry.target === "note") finish(entry.move, () => targets.onSaveToNote(text));
    else finish(entry.move, () => targets.onSaveToEditor(text));
  };
  const latest = useRef(choose);
  latest.current = choose;
  useEffect(() => {
    if (asking) return;
    const onKey = (event: KeyboardEvent) => {
      const digit = Number(event.key);
      if (!Number.isInteger(digit) || digit < 1 || digit > SELECTION_ENTRIES.length) return;
      event.preventDefault();
      latest.current(digit - 1);
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [asking]);
  return (
    <div ref={root} role="menu" aria-label="Notepad selection" className="planner-menu planner-notepad-menu" style={{ position: "fixed", left: point.x, top: point.y }}>
      {asking ? (
        <>
          <div className="planner-menu-label">Choose section:</div>
          <button type="button" role="menuitem" onClick={() => finish(asking.move, () => targets.onSaveToTask(text, null))}>
            Unsectioned
          </button>
          {targets.taskSections!.map((section) => (
            <button key={section.id} type="button" role="menuitem" onClick={() => finish(asking.move, () => targets.onSaveToTask(text, section.id))}>
              {section.name}
            </button>
          ))}
        </>
      ) : (
        SELECTION_ENTRIES.map((entry, index) => (
          <button key={entry.label} type="button" role="menuitem" onClick={() => choose(index)}>
            <span className="planner-menu-digit">{index + 1}</span> {entry.label}
          </button>
        ))
      )}
    </div>
  );
}
