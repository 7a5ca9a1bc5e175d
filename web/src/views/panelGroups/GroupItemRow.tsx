// One task, note or resource of a group: its look, editing in place and the
// presses that open, toggle or delete it.
import { useEffect, useRef, type MouseEvent, type PointerEvent, type ReactNode } from "react";
import { linkifyText } from "../../ui";
import type { GroupArea } from "./groupLayout";
import type { GroupItem, GroupNote, GroupResource, GroupTask } from "./types";

export interface GroupItemRowProps {
  area: GroupArea;
  item: GroupItem;
  editing: boolean;
  taskViewMode: "compact" | "full";
  resourceClickAction: "open" | "select";
  formatNote(text: string): string;
  renderResourceIcon(item: GroupResource): ReactNode;
  onStartEdit(): void;
  onFinishEdit(text: string | null): void;
  onToggle(): void;
  onDelete(): void;
  onOpen(inNewPlace: boolean): void;
  onContextMenu(event: MouseEvent): void;
  onPointerDown(event: PointerEvent<HTMLElement>): void;
}

/** The text an edit starts from. */
export function editText(area: GroupArea, item: GroupItem, formatNote: (text: string) => string): string {
  if (area === "tasks") return (item as GroupTask).content;
  if (area === "notes") return formatNote((item as GroupNote).title);
  return (item as GroupResource).title;
}

// Enter ends a resource's field; a task's only without Shift; a note's (five rows) only with Ctrl.
function endsField(area: GroupArea, event: React.KeyboardEvent): boolean {
  if (event.key === "Escape") return true;
  if (event.key !== "Enter") return false;
  return area === "notes" ? event.metaKey || event.ctrlKey : area === "resources" || !event.shiftKey;
}

function InlineField({ area, initial, onFinish }: { area: GroupArea; initial: string; onFinish: (text: string) => void }) {
  const field = useRef<HTMLInputElement & HTMLTextAreaElement>(null);
  const done = useRef(false);
  useEffect(() => {
    const element = field.current;
    if (!element) return;
    element.focus();
    element.setSelectionRange(element.value.length, element.value.length);
  }, []);
  const finish = () => {
    if (done.current) return;
    done.current = true;
    onFinish(field.current?.value ?? initial);
  };
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (!endsField(area, event)) return;
    event.preventDefault();
    finish();
  };
  return area === "notes" ? (
    <textarea ref={field} className="panel-group-item__field" rows={5} defaultValue={initial} onKeyDown={onKeyDown} onBlur={finish} />
  ) : (
    <input ref={field} className="panel-group-item__field" defaultValue={initial} onKeyDown={onKeyDown} onBlur={finish} />
  );
}

export function GroupItemRow(props: GroupItemRowProps) {
  const { area, item, editing } = props;
  const field = editing ? <InlineField area={area} initial={editText(area, item, props.formatNote)} onFinish={(text) => props.onFinishEdit(text)} /> : null;
  const common = {
    className: `panel-group-item panel-group-item--${area}`,
    "data-item-id": item.id,
    onContextMenu: props.onContextMenu,
    onPointerDown: props.onPointerDown,
  };

  if (area === "tasks") {
    const task = item as GroupTask;
    return (
      <li {...common} data-completed={task.completed}>
        <input type="checkbox" checked={task.completed} aria-label={task.completed ? "Mark as not done" : "Mark as done"} onChange={props.onToggle} />
        {field ?? (
          <span className={`panel-group-item__text${props.taskViewMode === "full" ? " panel-group-item__text--full" : ""}`} title="Double-click to edit" onDoubleClick={props.onStartEdit}>
            {linkifyText(task.content)}
          </span>
        )}
        <button type="button" className="panel-group-item__delete" aria-label="Delete task" title="Delete task" onClick={props.onDelete}>
          ×
        </button>
      </li>
    );
  }

  if (area === "notes") {
    const note = item as GroupNote;
    return (
      <li {...common} data-color={note.color ?? "neutral"}>
        {field ?? (
          <div className="panel-group-item__note" title="Double-click to edit" onDoubleClick={props.onStartEdit}>
            <div className="panel-group-item__title">{props.formatNote(note.title)}</div>
            {note.content && <div className="panel-group-item__preview">{note.content}</div>}
          </div>
        )}
        <button type="button" className="panel-group-item__delete" aria-label="Delete note" title="Delete note" onClick={props.onDelete}>
          ×
        </button>
      </li>
    );
  }

  const resource = item as GroupResource;
  const open = (event: MouseEvent, how: "click" | "double") => {
    if (editing) return;
    if ((how === "click") !== (props.resourceClickAction === "open")) return;
    props.onOpen(event.metaKey || event.ctrlKey);
  };
  return (
    <li {...common} data-ghost={!!resource.ghost} onClick={(event) => open(event, "click")} onDoubleClick={(event) => open(event, "double")}>
      {props.renderResourceIcon(resource)}
      {field ?? (
        <div className="panel-group-item__resource">
          <div className="panel-group-item__title">{resource.title}</div>
          <div className="panel-group-item__address">{resource.type === "contact" ? "Contact" : resource.url}</div>
        </div>
      )}
      <button
        type="button"
        className="panel-group-item__delete"
        aria-label={`Delete ${resource.title}`}
        title="Delete resource"
        onClick={(event) => {
          event.stopPropagation();
          props.onDelete();
        }}
      >
        ×
      </button>
    </li>
  );
}
