// The "Pinned" block of an area: items pinned from any document, with their source.
import { useEffect, useRef, useState } from "react";
import { useItemDrag } from "./useItemDrag";
import { hoverProps, type TextHover } from "./AreaItems";
import type { Note, Resource, Task } from "../../model/documents";
import { SNOOZE_DAYS, snoozeLabel, type PanelArea, type PinnedEntry } from "../../model/sidebar";
import { InlineEditor } from "./InlineEditor";
import { linkifyText } from "../../ui";
import type { SaverClock } from "./noteDraftSaver";

/** A click on a pinned task opens its document unless a double-click follows within this time. */
export const PINNED_OPEN_DELAY_MS = 250;

export interface PinnedHandlers extends TextHover {
  onUnpin: (area: PanelArea, path: string, id: string) => void;
  onTogglePinnedTask: (path: string, id: string) => void;
  onEditPinnedTask: (path: string, id: string, text: string) => void;
  onSnooze: (path: string, id: string, days: number) => void;
  onOpenDocument?: (path: string) => void;
  /** A pinned task dragged within the Pinned block to the place before the entry at `index` (by key), or released elsewhere. */
  onDropPinnedTask?: (key: string, index: number, shownKeys: string[], point: { x: number; y: number }) => void;
  /** Where a pinned task is dragged (null when the drag ends), to mark the planner day under it. */
  onDragPinnedTask?: (key: string, point: { x: number; y: number } | null) => void;
  /** The context menu of a pinned task or resource. */
  onMenu?: (area: PanelArea, path: string, item: Task | Resource, at: { x: number; y: number }) => void;
}

const sourceName = (path: string) => (path.split("/").pop() ?? path).replace(/\.(md|markdown)$/i, "");

export function PinnedItems({ area, entries, handlers, clock }: { area: PanelArea; entries: readonly PinnedEntry[]; handlers: PinnedHandlers; clock: SaverClock }) {
  const listRef = useRef<HTMLUListElement>(null);
  const keys = entries.map((entry) => entry.key);
  const { drag, onPointerDown } = useItemDrag(
    "task",
    listRef,
    (key, index, _cmd, point) => handlers.onDropPinnedTask?.(key, index, keys, point),
    (key, point) => handlers.onDragPinnedTask?.(key, point),
  );
  if (entries.length === 0) return null;
  return (
    <div className="panel-pinned" aria-label="Pinned">
      <div className="panel-section-header">Pinned</div>
      <ul ref={listRef} className="side-panel-items side-panel-items--pinned">
        {entries.map((entry) => (
          <li
            key={entry.key}
            className={`panel-item panel-item--pinned${drag?.index === keys.indexOf(entry.key) ? " panel-item--drop-before" : ""}`}
            data-pinned-key={entry.key}
            data-item-id={area === "tasks" ? entry.key : undefined}
            onPointerDown={area === "tasks" && handlers.onDropPinnedTask ? onPointerDown(entry.key) : undefined}
            onContextMenu={(event) => {
              if (area === "notes" || !handlers.onMenu || (event.target as Element).closest("input, textarea, select")) return;
              event.preventDefault();
              handlers.onMenu(area, entry.path, entry.item as Task | Resource, { x: event.clientX, y: event.clientY });
            }}
          >
            {area === "tasks" ? (
              <PinnedTask path={entry.path} task={entry.item as Task} handlers={handlers} clock={clock} />
            ) : (
              <div
                className={area === "notes" ? "panel-note" : "panel-resource"}
                onContextMenu={(event) => {
                  if (area !== "notes") return;
                  event.preventDefault();
                  handlers.onUnpin(area, entry.path, entry.item.id);
                }}
              >
                <span
                  className={area === "notes" ? "panel-note-title" : "panel-resource-title"}
                  {...hoverProps(handlers, area === "notes" ? ((entry.item as Note).title ?? "") : ((entry.item as Resource).title ?? ""), sourceName(entry.path))}
                >
                  {area === "notes" ? linkifyText((entry.item as Note).title ?? "") : (entry.item as Resource).title}
                </span>
                <span className="panel-item-source">
                  {area === "resources" && (entry.item as Resource).ghost ? "Needs sync · " : ""}
                  {sourceName(entry.path)}
                </span>
              </div>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

function PinnedTask({ path, task, handlers, clock }: { path: string; task: Task; handlers: PinnedHandlers; clock: SaverClock }) {
  const [editing, setEditing] = useState(false);
  const pendingOpen = useRef<unknown>(null);
  const cancelOpen = () => {
    if (pendingOpen.current !== null) clock.clearTimeout(pendingOpen.current);
    pendingOpen.current = null;
  };
  useEffect(() => cancelOpen, []); // eslint-disable-line react-hooks/exhaustive-deps
  const mark = task.completed ? "Mark incomplete" : "Mark complete";
  if (editing) return <InlineEditor kind="task" initial={task.content} onSave={(text) => handlers.onEditPinnedTask(path, task.id, text)} onDone={() => setEditing(false)} />;
  return (
    <div className={`panel-task${task.completed ? " panel-task--done" : ""}`}>
      <span className="panel-pin-icon" role="img" aria-label="Pinned task" title="Pinned task">
        📌
      </span>
      <input type="checkbox" checked={task.completed} aria-label={`${mark}: ${task.content}`} onChange={() => handlers.onTogglePinnedTask(path, task.id)} />
      <span
        className="panel-task-content"
        {...hoverProps(handlers, task.content, sourceName(path))}
        onClick={() => {
          cancelOpen();
          pendingOpen.current = clock.setTimeout(() => {
            pendingOpen.current = null;
            handlers.onOpenDocument?.(path);
          }, PINNED_OPEN_DELAY_MS);
        }}
        onDoubleClick={(event) => {
          cancelOpen();
          if (!(event.target as Element).closest("a")) setEditing(true);
        }}
      >
        {linkifyText(task.content)}
      </span>
      <button type="button" className="panel-item-action" aria-label={`Open source file for ${task.content}`} title={sourceName(path)} onClick={() => handlers.onOpenDocument?.(path)}>
        ↗
      </button>
      <select
        className="panel-snooze"
        aria-label="Snooze…"
        value=""
        onChange={(event) => {
          const days = Number(event.target.value);
          if (days > 0) handlers.onSnooze(path, task.id, days);
        }}
      >
        <option value="">Snooze…</option>
        {SNOOZE_DAYS.map((days) => (
          <option key={days} value={days}>
            {snoozeLabel(days)}
          </option>
        ))}
      </select>
    </div>
  );
}
