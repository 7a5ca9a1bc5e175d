// The field that adds a note, a task or a resource to an area.
import { useState } from "react";
import type { PanelArea } from "../../model/sidebar";

const PLACEHOLDER = { notes: "Add a note…", tasks: "Add a new task...", resources: "Paste a URL" } as const;

/** `connectedTo`: the title of the resource a new task is connected to. */
export function AddForm({ area, onAdd, onClose, connectedTo }: { area: PanelArea; onAdd: (text: string) => boolean; onClose: () => void; connectedTo?: string }) {
  const placeholder = connectedTo !== undefined ? "Add a connected task..." : PLACEHOLDER[area];
  const [text, setText] = useState("");
  const submit = () => {
    if (text.trim() !== "" && onAdd(text)) setText("");
  };
  const common = {
    className: `side-panel-add-field side-panel-add-field--${area}`,
    "aria-label": placeholder,
    placeholder,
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
      {connectedTo !== undefined && <p className="side-panel-add-connected">{`Connected to ${connectedTo}`}</p>}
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
