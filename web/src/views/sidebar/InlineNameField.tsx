// The inline name field of the tree (a new document's name, or a rename):
// Enter (not while composing text) or leaving commits, Escape or a blank name
// cancels; while
// the commit runs the field is read-only and busy, and when it fails the field
// returns to editing with the focus.
import { useEffect, useRef, useState } from "react";

export interface InlineNameFieldProps {
  label: string;
  placeholder?: string;
  initial: string;
  /** Answers whether the name was taken; false keeps the field open. */
  onCommit(value: string): Promise<boolean>;
  onCancel(): void;
  /** Leaving the field cancels instead of committing. */
  cancelOnLeave?: boolean;
  /** A failed commit selects the text instead of only focusing the field. */
  selectOnFailure?: boolean;
}

export function InlineNameField(props: InlineNameFieldProps) {
  const [value, setValue] = useState(props.initial);
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);

  useEffect(() => {
    const element = field.current;
    element?.focus();
    element?.setSelectionRange(element.value.length, element.value.length);
    element?.scrollIntoView?.({ block: "nearest" });
  }, []);

  const commit = async () => {
    if (busy || done.current) return;
    if (value.trim() === "") {
      done.current = true;
      props.onCancel();
      return;
    }
    setBusy(true);
    const taken = await props.onCommit(value).catch(() => false);
    if (taken) {
      done.current = true;
      return;
    }
    setBusy(false);
    // Back to editing: the focus returns once the field is editable again.
    requestAnimationFrame(() => {
      field.current?.focus();
      if (props.selectOnFailure) field.current?.select();
    });
  };

  return (
    <input
      ref={field}
      className="tree-node__field"
      aria-label={props.label}
      placeholder={props.placeholder}
      value={value}
      readOnly={busy}
      aria-busy={busy}
      onChange={(event) => setValue(event.target.value)}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter" && !event.nativeEvent.isComposing) {
          event.preventDefault();
          void commit();
        } else if (event.key === "Escape") {
          event.preventDefault();
          done.current = true;
          props.onCancel();
        }
      }}
      onBlur={() => {
        if (busy || done.current) return;
        if (props.cancelOnLeave) {
          done.current = true;
          props.onCancel();
        } else void commit();
      }}
    />
  );
}

/** A list's row for naming a new document, while the list holds the prompt. */
export interface NamingRow {
  onCommit(name: string): Promise<boolean>;
  onCancel(): void;
}

/** A file icon and the field naming a new document, wherever the prompt shows. */
export function NewFileField({ naming }: { naming: NamingRow }) {
  return (
    <>
      <span className="tree-node__icon" aria-hidden="true">·</span>
      <InlineNameField label="New file name" placeholder="File name" initial="" onCommit={naming.onCommit} onCancel={naming.onCancel} />
    </>
  );
}

export function NewFileRow({ naming }: { naming: NamingRow }) {
  return (
    <div className="sidebar-list__row sidebar-list__new-file">
      <NewFileField naming={naming} />
    </div>
  );
}
