// The forms that add a note, a task or a resource to an area.
import { useState } from "react";
import type { PanelArea } from "../../model/sidebar";
import type { ResourceDraft } from "./itemChanges";
import { ResourceAddForm, type ResourceAddFormProps } from "./ResourceAddForm";

const PLACEHOLDER = { notes: "Add a note…", tasks: "Add a new task..." } as const;

export interface AreaAddFormProps {
  area: PanelArea;
  onAdd: (input: string | ResourceDraft) => boolean;
  onClose: () => void;
  connectedTo?: string;
  pick?: ResourceAddFormProps["pick"];
}

/** The add form an area uses: text for notes and tasks, an address or a picked file for resources. */
export function AreaAddForm({ area, onAdd, onClose, connectedTo, pick }: AreaAddFormProps) {
  if (area === "resources") return <ResourceAddForm onAdd={(draft) => void onAdd(draft)} onClose={onClose} pick={pick} />;
  return <AddForm area={area} onAdd={onAdd} onClose={onClose} connectedTo={connectedTo} />;
}

/** `connectedTo`: the title of the resource a new task is connected to. */
function AddForm({ area, onAdd, onClose, connectedTo }: { area: "notes" | "tasks"; onAdd: (text: string) => boolean; onClose: () => void; connectedTo?: string }) {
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
          Add note (Enter or Ctrl + Enter)
        </button>
      )}
    </div>
  );
}
