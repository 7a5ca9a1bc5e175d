// The forms that add a note, a task or a resource to an area.
import { useState } from "react";
import type { PanelArea } from "../../model/sidebar";
import type { ResourceDraft } from "./itemChanges";
import { ResourceAddForm, type ResourceAddFormProps } from "./ResourceAddForm";

const PLACEHOLDER = { notes: "Add a note…", tasks: "Add a new task..." } as const;
const SECTION_PLACEHOLDER = { notes: "New note…", tasks: "New task..." } as const;

export interface AreaAddFormProps {
  area: PanelArea;
  onAdd: (input: string | ResourceDraft) => boolean;
  onClose: () => void;
  connectedTo?: string;
  pick?: ResourceAddFormProps["pick"];
  browser?: ResourceAddFormProps["browser"];
  /** Started from a section's "+": a shorter field that closes when left. */
  inSection?: boolean;
}

/** The add form an area uses: text for notes and tasks, an address or a picked file for resources. */
export function AreaAddForm({ area, onAdd, onClose, connectedTo, pick, browser, inSection = false }: AreaAddFormProps) {
  if (area === "resources") return <ResourceAddForm onAdd={(draft) => void onAdd(draft)} onClose={onClose} pick={pick} browser={browser} />;
  return <AddForm area={area} onAdd={onAdd} onClose={onClose} connectedTo={connectedTo} inSection={inSection} />;
}

/** `connectedTo`: the title of the resource a new task is connected to. */
function AddForm({ area, onAdd, onClose, connectedTo, inSection }: { area: "notes" | "tasks"; onAdd: (text: string) => boolean; onClose: () => void; connectedTo?: string; inSection: boolean }) {
  const placeholder = connectedTo !== undefined ? "Add a connected task..." : inSection ? SECTION_PLACEHOLDER[area] : PLACEHOLDER[area];
  // A section's new note takes several lines: only Control + Enter adds it.
  const adds = (event: React.KeyboardEvent) => event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing && (!inSection || area === "tasks" || event.ctrlKey || event.metaKey);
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
      } else if (adds(event)) {
        event.preventDefault();
        submit();
      }
    },
  };
  return (
    <div className="side-panel-add-form">
      {connectedTo !== undefined && <p className="side-panel-add-connected">{`Connected to ${connectedTo}`}</p>}
      {area === "notes" ? (
        <textarea {...common} rows={3} onChange={(event) => setText(event.target.value)} onBlur={inSection ? onClose : undefined} />
      ) : (
        <input {...common} type="text" onChange={(event) => setText(event.target.value)} onBlur={area === "tasks" ? onClose : undefined} />
      )}
      {area === "notes" && !inSection && (
        <button type="button" className="side-panel-add-submit" onClick={submit}>
          Add note (Enter or Ctrl + Enter)
        </button>
      )}
    </div>
  );
}
