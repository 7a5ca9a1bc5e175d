// A section's header inside an area: collapse, rename in place, add an item to it.
import { useState } from "react";
import type { ItemColor } from "../../model/documents";
import type { PanelArea } from "../../model/sidebar";
import { ColorMenuButton } from "./ColorMenu";
import { useHeaderDrag } from "./Headers";

const ADD_TITLES = { notes: "Add note to this section", tasks: "Add task to this section", resources: "Add resource to this section" } as const;

export interface SectionHeaderProps {
  area: PanelArea;
  name: string;
  collapsed: boolean;
  onToggle: () => void;
  onAdd: () => void;
  onRename: (name: string) => void;
  /** Task sections in multicolour: the section's colour, its palette and choosing another. */
  coloring?: { color: ItemColor | undefined; palette: string; onColor: (color: ItemColor) => void };
  /** Where a dragged header was let go. */
  onDragEnd?: (x: number, y: number) => void;
}

export function SectionHeader({ area, name, collapsed, onToggle, onAdd, onRename, coloring, onDragEnd }: SectionHeaderProps) {
  const [renaming, setRenaming] = useState(false);
  const onPointerDown = useHeaderDrag("section", (x, y) => onDragEnd?.(x, y));
  const tint = coloring?.color && coloring.color !== "neutral" ? { background: `var(--task-color-${coloring.color})` } : undefined;
  return (
    <div
      className="panel-section-header"
      style={tint}
      onPointerDown={onDragEnd && !renaming ? onPointerDown : undefined}
      onClick={(event) => {
        if (!renaming && !(event.target as Element).closest("button, input")) onToggle();
      }}
    >
      <button type="button" className="panel-section-chevron" aria-expanded={!collapsed} aria-label={`${collapsed ? "Expand" : "Collapse"} ${name}`} onClick={onToggle}>
        {collapsed ? "▸" : "▾"}
      </button>
      {renaming ? (
        <SectionNameField
          initial={name}
          onDone={(next) => {
            setRenaming(false);
            if (next !== null) onRename(next);
          }}
        />
      ) : (
        <span className="panel-section-name" onDoubleClick={() => setRenaming(true)}>
          {name}
        </span>
      )}
      {coloring && <ColorMenuButton title="Change section color" menuLabel="Section color" palette={coloring.palette} onPick={coloring.onColor} />}
      <button type="button" className="side-panel-add-btn" aria-label={ADD_TITLES[area]} title={ADD_TITLES[area]} onClick={onAdd}>
        +
      </button>
    </div>
  );
}

/** Enter saves, Escape cancels, leaving saves a name that is not blank; `null` means no change. */
export function SectionNameField({ initial, onDone, label = "Section name", placeholder }: { initial: string; onDone: (name: string | null) => void; label?: string; placeholder?: string }) {
  const [value, setValue] = useState(initial);
  const [finished, setFinished] = useState(false);
  const finish = (name: string | null) => {
    if (finished) return;
    setFinished(true);
    onDone(name !== null && name.trim() !== "" && name.trim() !== initial ? name.trim() : null);
  };
  return (
    <input
      className="panel-section-name-field"
      aria-label={label}
      placeholder={placeholder}
      value={value}
      autoFocus
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          finish(value);
        } else if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          finish(null);
        }
      }}
      onBlur={() => finish(value)}
    />
  );
}
