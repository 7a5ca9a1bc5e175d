// The field that adds a note, a task or a resource to an area.
import { useState } from "react";
import type { PanelArea } from "../../model/sidebar";

const PLACEHOLDER = { notes: "Add a note…", tasks: "Add a new task...", resources: "Paste a URL" } as const;

export function AddForm({ area, onAdd, onClose }: { area: PanelArea; onAdd: (text: string) => boolean; onClose: () => void }) {
  const [text, setText] = useState("");
  const submit = () => {
    if (text.trim() !== "" && onAdd(text)) setText("");
  };
  const common = {
    className: `side-panel-add-field side-panel-add-field--${area}`,
    "aria-label": PLACEHOLDER[area],
    placeholder: PLACEHOLDER[area],
    value: text,
    autoFocus: true,
    onKeyDown: (event: React.KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onClose();
      } else if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
        event.preventDefault();
        submit();
      }
    },
  };
  return (
    <div className="side-panel-add-form">
      {area === "notes" ? (
        <textarea {...common} rows={3} onChange={(event) => setText(event.target.value)} />
      ) : (
        <input {...common} type="text" onChange={(event) => setText(event.target.value)} onBlur={area === "tasks" ? onClose : undefined} />
      )}
      {area === "notes" && (
        <button type="button" className="side-panel-add-submit" onClick={submit}>
          Add note (Enter or Command/Control + Enter)
        </button>
      )}
      {area === "resources" && (
        <button type="button" className="side-panel-add-submit" title="Add URL" onClick={submit}>
          Add
        </button>
      )}
    </div>
  );
}
