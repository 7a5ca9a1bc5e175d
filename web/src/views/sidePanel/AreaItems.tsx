// The rows of one area: notes, tasks or resources of the open document.
import { Fragment, useRef, useState, type ReactNode } from "react";
import type { DocumentMetadata, ItemColor, Note, Resource, Section, Task, TaskSection } from "../../model/documents";
import { linkifyText, ResourceIcon } from "../../ui";
import { ColorMenuButton } from "./ColorMenu";
import { dropIndexByMiddle, formatSubtitleNote, groupClasses, groupOf, moveInOrder, sectionsOf, shownItems, type PanelArea, type PanelItem, type TimestampMode } from "../../model/sidebar";
import { AreaAddForm } from "./AddForm";
import type { ResourceDraft } from "./itemChanges";
import type { PickedResource, ResourceBrowser } from "./ResourceAddForm";
import { SectionHeader, SectionNameField } from "./SectionHeader";
import { InlineEditor } from "./InlineEditor";
import { useItemDrag } from "./useItemDrag";
import { TIMESTAMP_KEYS, type SidePanelSettings } from "./settings";
import { platformWords } from "../../platform/platformWords";

export interface AreaItemHandlers {
  onDelete: (area: PanelArea, id: string) => void;
  onEditText: (area: "notes" | "tasks", id: string, text: string) => void;
  onToggleTask: (id: string) => void;
  onSetNoteColor: (id: string, color: ItemColor) => void;
  notePalette: string;
  onEditNote: (note: Note) => void;
  onOpenConnectedNote: (resource: Resource) => void;
  onClickResource: (resource: Resource) => void;
  onDoubleClickResource: (resource: Resource) => void;
  /** Asks where an imported placeholder's item is on this computer. */
  onLocateResource?: (resource: Resource) => void;
  selectedId: string | null;
  /** A task just added: scrolled into view and highlighted. */
  freshId?: string | null;
  /** The pointer came to rest on an item's text (compact mode shows it in full). */
  onRestText?: (element: HTMLElement, text: string, detail: string | undefined, buttons: number) => void;
  onLeaveText?: () => void;
  /** Where a dragged item is while its drag runs (null when it ends). */
  onDragItemOver?: (area: PanelArea, id: string, point: { x: number; y: number } | null) => void;
  /** A dragged item was dropped before the shown item at `index`. */
  onDropItem: (area: PanelArea, id: string, index: number, cmdHeld: boolean, shownIds: string[], point?: { x: number; y: number }) => void;
  onAdd: (area: PanelArea, input: string | ResourceDraft, sectionId?: string) => boolean;
  pickResource?: (folder: boolean) => Promise<PickedResource | null>;
  browser?: ResourceBrowser;
  /** Shows the area (and selects the resource) a connection button points at. */
  onReveal: (area: PanelArea, id: string) => void;
  /** Starts a new task connected to the resource; absent without a Tasks area. */
  onAddConnectedTask?: (resource: Resource) => void;
  onRenameSection: (area: PanelArea, id: string, name: string) => void;
  /** A section header was dragged: the area's sections in their new order. */
  onReorderSections?: (area: PanelArea, ids: string[]) => void;
  /** Present while task sections are multicoloured. */
  onSetSectionColor?: (id: string, color: ItemColor) => void;
  taskPalette?: string;
  /** The items picked together in one area (Control-click, Shift-click). */
  selection?: { area: PanelArea; ids: ReadonlySet<string> } | null;
  onSelectClick?: (area: PanelArea, id: string, how: SelectClick) => void;
  onItemMenu?: (area: PanelArea, item: Note | Task | Resource, at: { x: number; y: number }) => void;
  groupNames?: readonly Section[];
  /** The group whose name is being typed. */
  namingGroup?: { area: PanelArea; groupId: string } | null;
  onGroupNamed?: (area: PanelArea, groupId: string, name: string | null) => void;
  /** A new item being written into the group of this item. */
  composerIn?: { area: PanelArea; anchorId: string } | null;
  onAddInGroup?: (area: PanelArea, anchorId: string, input: string | ResourceDraft) => boolean;
  onCloseGroupComposer?: () => void;
  /** A resource's title or address being edited in place. */
  resourceEdit?: { id: string; field: "title" | "url" } | null;
  onResourceEdited?: (id: string, field: "title" | "url", value: string | null) => void;
}

export type SelectClick = "toggle" | "range" | "addRange" | "plain";

/** Control (Command) toggles, Shift takes the range from the last clicked item, both add the range. */
export function selectClickOf(event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): SelectClick {
  const mod = event.ctrlKey || event.metaKey;
  return mod && event.shiftKey ? "addRange" : mod ? "toggle" : event.shiftKey ? "range" : "plain";
}

export type TextHover = Pick<AreaItemHandlers, "onRestText" | "onLeaveText">;

/** In compact mode, resting on an item's text shows it in full. */
export function hoverProps(handlers: TextHover, text: string, detail?: string) {
  if (!handlers.onRestText) return {};
  return {
    onPointerEnter: (event: React.PointerEvent<HTMLElement>) => handlers.onRestText!(event.currentTarget, text, detail, event.buttons),
    onPointerLeave: () => handlers.onLeaveText?.(),
  };
}

const KIND = { notes: "note", tasks: "task", resources: "resource" } as const;
const EMPTY = { notes: "No notes for this file", tasks: "No tasks for this file", resources: "No resources for this file" } as const;

export interface AreaItemsProps {
  area: PanelArea;
  path: string;
  meta: DocumentMetadata;
  settings: SidePanelSettings;
  handlers: AreaItemHandlers;
  /** The pinned block, placed by the area's rules. */
  pinned: ReactNode;
  pinnedKeys: ReadonlySet<string>;
}

export function AreaItems(props: AreaItemsProps) {
  const pinnedFirst = props.area === "tasks" && !props.settings.pinnedTasksAtBottom;
  return (
    <>
      {pinnedFirst && props.pinned}
      <DocumentItems {...props} />
      {!pinnedFirst && props.pinned}
    </>
  );
}

function DocumentItems({ area, path, meta, settings, handlers, pinnedKeys }: AreaItemsProps) {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [addingIn, setAddingIn] = useState<string | null>(null);
  const sectionsRef = useRef<HTMLDivElement>(null);
  const items = shownItems(KIND[area], path, meta, {
    hideCompleted: settings.hideCompleted,
    hideLinkedNotes: settings.hideLinkedNotes,
    keepNoteId: meta.resources.find((resource) => resource.id === handlers.selectedId)?.noteId,
    taskOrder: settings.taskOrder,
    hideCanvasImages: settings.hideCanvasImages,
    resourceOrderByType: settings.resourceOrderByType,
    pinnedKeys,
  });
  const sections = sectionsOf(KIND[area], meta);
  const list = (shown: PanelItem[]) => <ItemList area={area} items={shown} meta={meta} settings={settings} handlers={handlers} />;
  let empty: ReactNode = null;
  if (items.length === 0) {
    const allDone = area === "tasks" && settings.hideCompleted && meta.tasks.some((task) => !task.deleted);
    const allConnected = area === "notes" && settings.hideLinkedNotes && meta.notes.some((note) => !note.deleted);
    empty = <p className="side-panel-empty">{allDone ? "All tasks completed" : allConnected ? "Connected notes are hidden" : EMPTY[area]}</p>;
    if (sections.length === 0) return empty;
  }
  if (sections.length === 0) return list(items);

  const known = new Set(sections.map((section) => section.id));
  const loose = items.filter((item) => !item.sectionId || !known.has(item.sectionId));
  // Items dropped here leave their section; with none left, an empty "No section" zone shows while dragging.
  const looseList =
    loose.length > 0 ? (
      <div key="loose" className="panel-section-loose" data-section-drop="">
        {list(loose)}
      </div>
    ) : (
      <div key="loose" className="panel-no-section-drop" data-section-drop="">
        No section
      </div>
    );
  const reorderSections = (id: string) => (_x: number, y: number) => {
    const blocks = Array.from(sectionsRef.current?.querySelectorAll<HTMLElement>(":scope > .panel-section") ?? []);
    const ids = sections.map((section) => section.id);
    const middles = blocks.map((block) => {
      const box = block.getBoundingClientRect();
      return box.top + box.height / 2;
    });
    const next = moveInOrder(ids, id, dropIndexByMiddle(middles, y));
    if (next.some((candidate, i) => candidate !== ids[i])) handlers.onReorderSections?.(area, next);
  };
  const blocks = sections.map((section) => {
    const closed = collapsed.has(section.id);
    return (
      <div key={section.id} className="panel-section" data-section-id={section.id} data-section-drop={section.id}>
        <SectionHeader
          area={area}
          onDragEnd={reorderSections(section.id)}
          name={section.name}
          collapsed={closed}
          onToggle={() => setCollapsed((now) => (now.has(section.id) ? new Set([...now].filter((id) => id !== section.id)) : new Set([...now, section.id])))}
          onAdd={() => setAddingIn(section.id)}
          onRename={(name) => handlers.onRenameSection(area, section.id, name)}
          coloring={
            area === "tasks" && handlers.onSetSectionColor
              ? { color: (section as TaskSection).color, palette: handlers.taskPalette ?? "spectrum", onColor: (color) => handlers.onSetSectionColor!(section.id, color) }
              : undefined
          }
        />
        {addingIn === section.id && (
          <AreaAddForm area={area} inSection onAdd={(input) => handlers.onAdd(area, input, section.id)} onClose={() => setAddingIn(null)} pick={handlers.pickResource} browser={handlers.browser} />
        )}
        {!closed && list(items.filter((item) => item.sectionId === section.id))}
      </div>
    );
  });
  return (
    <div className="panel-sections" ref={sectionsRef}>
      {empty}
      {settings.unsectionedAtBottom ? [...blocks, looseList] : [looseList, ...blocks]}
    </div>
  );
}

function ItemList({ area, items, meta, settings, handlers }: { area: PanelArea; items: PanelItem[]; meta: DocumentMetadata; settings: SidePanelSettings; handlers: AreaItemHandlers }) {
  const shownIds = items.map((item) => item.id);
  const listRef = useRef<HTMLUListElement>(null);
  const { drag, onPointerDown } = useItemDrag(
    KIND[area],
    listRef,
    (id, index, cmd, point) => handlers.onDropItem(area, id, index, cmd, shownIds, point),
    (id, point) => handlers.onDragItemOver?.(area, id, point),
  );
  if (items.length === 0) return null;
  const groups = groupOf(items);
  const selected = handlers.selection?.area === area ? handlers.selection.ids : null;
  const composer = handlers.composerIn?.area === area ? handlers.composerIn.anchorId : null;
  const composerGroup = composer === null ? undefined : (groups.get(composer) ?? null);
  // The composer of a new grouped item sits at the group's end, or its top when tasks show newest first.
  const atTop = area === "tasks" && settings.taskOrder === "newest";
  const composerHere = (item: PanelItem, index: number, place: "before" | "after") => {
    if (composer === null || place !== (atTop ? "before" : "after")) return false;
    if (composerGroup === null) return item.id === composer;
    const edge = groupClasses(items, index, groups).includes(place === "before" ? "panel-item--group-first" : "panel-item--group-last");
    return groups.get(item.id) === composerGroup && edge;
  };
  const composerRow = (
    <li key="group-composer" className="panel-group-composer">
      <AreaAddForm area={area} onAdd={(input) => handlers.onAddInGroup?.(area, composer!, input) ?? false} onClose={() => handlers.onCloseGroupComposer?.()} pick={handlers.pickResource} browser={handlers.browser} />
    </li>
  );
  const groupHead = (item: PanelItem, index: number) => {
    const group = groups.get(item.id);
    if (!group || !groupClasses(items, index, groups).includes("panel-item--group-first")) return null;
    const naming = handlers.namingGroup?.area === area && handlers.namingGroup.groupId === group;
    const name = handlers.groupNames?.find((entry) => entry.id === group)?.name;
    if (!naming && !name) return null;
    return (
      <li key={`group-${group}`} className="panel-group-name" data-group-id={group}>
        {naming ? <SectionNameField initial={name ?? ""} label="Group name" onDone={(next) => handlers.onGroupNamed?.(area, group, next)} /> : name}
      </li>
    );
  };
  return (
    <ul ref={listRef} className={`side-panel-items side-panel-items--${area}${drag && drag.index === items.length ? " side-panel-items--drop-end" : ""}`}>
      {items.map((item, index) => (
        <Fragment key={item.id}>
        {groupHead(item, index)}
        {composerHere(item, index, "before") && composerRow}
        <li
          className={[
            "panel-item",
            ...groupClasses(items, index, groups),
            drag?.id === item.id ? "panel-item--dragged" : "",
            drag?.index === index ? "panel-item--drop-before" : "",
            handlers.freshId === item.id ? "panel-item--new" : "",
            handlers.selectedId === item.id ? "panel-item--selected" : "",
            selected?.has(item.id) ? "panel-item--multi-selected" : "",
          ]
            .filter(Boolean)
            .join(" ")}
          data-item-id={item.id}
          data-right-item-id={item.id}
          data-right-item-kind={area}
          aria-current={handlers.selectedId === item.id || undefined}
          ref={handlers.freshId === item.id ? revealFresh : undefined}
          aria-selected={selected ? selected.has(item.id) : undefined}
          onPointerDown={onPointerDown(item.id)}
          onClickCapture={(event) => {
            if (!handlers.onSelectClick || (event.target as Element).closest("button, input, textarea, select, a")) return;
            const how = selectClickOf(event);
            // A selecting click only selects: the row's own click (opening a resource) stays out.
            if (how !== "plain") {
              event.preventDefault();
              event.stopPropagation();
            }
            handlers.onSelectClick(area, item.id, how);
          }}
          onContextMenu={(event) => {
            if (!handlers.onItemMenu || (event.target as Element).closest("input, textarea")) return;
            event.preventDefault();
            handlers.onItemMenu(area, item as Note | Task | Resource, { x: event.clientX, y: event.clientY });
          }}
        >
          {area === "notes" && <NoteRow note={item as Note} meta={meta} handlers={handlers} />}
          {area === "tasks" && <TaskRow task={item as Task} full={settings.taskViewMode === "full"} meta={meta} handlers={handlers} />}
          {area === "resources" && <ResourceRow resource={item as Resource} meta={meta} handlers={handlers} />}
          <Timestamp mode={settings[TIMESTAMP_KEYS[area]]} date={(item as Note | Task | Resource).createdAt} />
        </li>
        {composerHere(item, index, "after") && composerRow}
        </Fragment>
      ))}
    </ul>
  );
}

const revealFresh = (element: HTMLElement | null) => element?.scrollIntoView?.({ block: "nearest" });

function Timestamp({ mode, date }: { mode: TimestampMode; date: Date | undefined }) {
  if (mode === "off" || !(date instanceof Date) || Number.isNaN(date.getTime())) return null;
  return (
    <time className={`panel-item-time${mode === "hover" ? " panel-item-time--hover" : ""}`} dateTime={date.toISOString()}>
      {date.toLocaleString(undefined, { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" })}
    </time>
  );
}

function ConnectedResourceButton({ resource, handlers }: { resource: Resource | undefined; handlers: AreaItemHandlers }) {
  if (!resource) return null;
  return (
    <button type="button" className="panel-item-action panel-connected-resource" aria-label={`Show ${resource.title} in Resources`} title={resource.title} onClick={() => handlers.onReveal("resources", resource.id)}>
      🔗
    </button>
  );
}

const liveResource = (meta: DocumentMetadata, match: (resource: Resource) => boolean) => meta.resources.find((resource) => !resource.deleted && match(resource));

function NoteRow({ note, meta, handlers }: { note: Note; meta: DocumentMetadata; handlers: AreaItemHandlers }) {
  // The editor takes the note's place at the note's height (null while not editing).
  const [editing, setEditing] = useState<number | null>(null);
  if (editing !== null)
    return <InlineEditor kind="note" initial={note.title} height={editing} onSave={(text) => handlers.onEditText("notes", note.id, text)} onDone={() => setEditing(null)} />;
  return (
    <div
      className={`panel-note${note.color && note.color !== "neutral" ? ` panel-note--${note.color}` : ""}`}
      style={note.color && note.color !== "neutral" ? { background: `var(--note-color-${note.color})` } : undefined}
      onDoubleClick={(event) => !(event.target as Element).closest("button, a") && setEditing(event.currentTarget.getBoundingClientRect().height)}
    >
      <span className="panel-note-title" {...hoverProps(handlers, note.title)}>
        {linkifyText(formatSubtitleNote(note.title))}
      </span>
      {note.content && <span className="panel-note-preview">{linkifyText(note.content)}</span>}
      <ConnectedResourceButton resource={liveResource(meta, (resource) => resource.noteId === note.id)} handlers={handlers} />
      <ColorMenuButton title="Change note color" menuLabel="Note color" palette={handlers.notePalette} onPick={(color) => handlers.onSetNoteColor(note.id, color)} />
      <button type="button" className="panel-item-action" aria-label="Open full note" title="Open full note" onClick={() => handlers.onEditNote(note)}>
        ⤢
      </button>
      <button type="button" className="panel-item-action" aria-label="Delete note" title="Delete note" onClick={() => handlers.onDelete("notes", note.id)}>
        ×
      </button>
    </div>
  );
}

function TaskRow({ task, full, meta, handlers }: { task: Task; full: boolean; meta: DocumentMetadata; handlers: AreaItemHandlers }) {
  const [editing, setEditing] = useState(false);
  if (editing) return <InlineEditor kind="task" initial={task.content} onSave={(text) => handlers.onEditText("tasks", task.id, text)} onDone={() => setEditing(false)} />;
  return (
    <div onDoubleClick={(event) => !(event.target as Element).closest("button, input, a") && setEditing(true)} className={`panel-task${task.completed ? " panel-task--done" : ""}${full ? " panel-task--full" : ""}`}>
      <input type="checkbox" checked={task.completed} aria-label={task.completed ? "Mark incomplete" : "Mark complete"} onChange={() => handlers.onToggleTask(task.id)} />
      <span className="panel-task-content" {...hoverProps(handlers, task.content)}>
        {linkifyText(task.content)}
      </span>
      <ConnectedResourceButton resource={task.resourceId ? liveResource(meta, (resource) => resource.id === task.resourceId) : undefined} handlers={handlers} />
      <button type="button" className="panel-item-action" aria-label="Delete task" title="Delete task" onClick={() => handlers.onDelete("tasks", task.id)}>
        ×
      </button>
    </div>
  );
}

function ResourceRow({ resource, meta, handlers }: { resource: Resource; meta: DocumentMetadata; handlers: AreaItemHandlers }) {
  const hasNote = !!resource.noteId && meta.notes.some((note) => note.id === resource.noteId && !note.deleted);
  const noteLabel = `${hasNote ? "Open connected note for " : "Add connected note to "}${resource.title}`;
  const connectedTasks = meta.tasks.filter((task) => !task.deleted && task.resourceId === resource.id).length;
  const taskLabel = `Add connected task to ${resource.title}${connectedTasks > 0 ? ` (${connectedTasks} connected)` : ""}`;
  const detail = resource.ghost ? `Needs sync · ${resource.ghost.originalPath}` : resource.type === "contact" ? "Contact" : resource.url;
  const editing = handlers.resourceEdit?.id === resource.id ? handlers.resourceEdit.field : null;
  return (
    <>
      <div
        className={`panel-resource${handlers.selectedId === resource.id ? " panel-resource--selected" : ""}${resource.ghost ? " panel-resource--ghost" : ""}`}
        title={resource.ghost ? `Not copied—locate on ${platformWords.thisComputer}.` : undefined}
        onClick={(event) => !(event.target as Element).closest("input") && handlers.onClickResource(resource)}
        onDoubleClick={() => handlers.onDoubleClickResource(resource)}
      >
        <ResourceIcon resource={resource} />
        {editing === "title" ? (
          <SectionNameField initial={resource.title} label="Resource title" onDone={(value) => handlers.onResourceEdited?.(resource.id, "title", value)} />
        ) : (
          <span className="panel-resource-title" {...hoverProps(handlers, resource.title, resource.type === "contact" ? undefined : resource.url)}>
            {resource.title}
          </span>
        )}
        {editing === "url" ? (
          <SectionNameField initial={resource.url} label="Resource URL" placeholder="https://" onDone={(value) => handlers.onResourceEdited?.(resource.id, "url", value)} />
        ) : (
          <span className="panel-resource-detail">{detail}</span>
        )}
        <button
          type="button"
          className="panel-item-action panel-resource-note"
          aria-label={noteLabel}
          title={noteLabel}
          onClick={(event) => {
            event.stopPropagation();
            handlers.onOpenConnectedNote(resource);
          }}
        >
          ✎
        </button>
        {handlers.onAddConnectedTask && (
          <button
            type="button"
            className="panel-item-action panel-resource-task"
            aria-label={taskLabel}
            title={taskLabel}
            onClick={(event) => {
              event.stopPropagation();
              handlers.onAddConnectedTask!(resource);
            }}
          >
            ☑
          </button>
        )}
        <button
          type="button"
          className="panel-item-action"
          aria-label="Delete resource"
          title="Delete resource"
          onClick={(event) => {
            event.stopPropagation();
            handlers.onDelete("resources", resource.id);
          }}
        >
          ×
        </button>
      </div>
    </>
  );
}
