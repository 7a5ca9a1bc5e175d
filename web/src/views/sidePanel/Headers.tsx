// Area headers: the plain header of a column, the draggable headers of stacked areas and
// side-by-side columns, and the one options button of the stacked column.
import { useRef, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { followPointer, swallowNextClick } from "../../ui";
import { dragStarted, TAB_TITLES, type DragSubject, type PanelArea, type PanelTab } from "../../model/sidebar";

export const ADD_LABELS = { notes: "Add note", tasks: "Add task", resources: "Add resource" } as const;

/** A header drag: after its threshold, the pointer's position is reported; Escape or a cancel ends it without a drop. */
export function useHeaderDrag(subject: DragSubject, onDrop: (x: number, y: number) => void, onMove?: (x: number, y: number) => void) {
  const stop = useRef<(() => void) | null>(null);
  return (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || stop.current || (event.target as Element).closest("button, input, select, textarea")) return;
    const startX = event.clientX;
    const startY = event.clientY;
    let dragging = false;
    const end = () => {
      stop.current?.();
      stop.current = null;
      window.removeEventListener("keydown", onKey, true);
      document.body.classList.remove("side-panel-header-dragging");
    };
    const onKey = (key: KeyboardEvent) => {
      if (key.key === "Escape") end();
    };
    window.addEventListener("keydown", onKey, true);
    stop.current = followPointer({
      move: (moved) => {
        if (!dragging && dragStarted(subject, moved.clientX - startX, moved.clientY - startY)) {
          dragging = true;
          document.body.classList.add("side-panel-header-dragging");
        }
        if (dragging) onMove?.(moved.clientX, moved.clientY);
      },
      up: (up) => {
        const dropped = dragging;
        end();
        if (dropped) {
          swallowNextClick();
          onDrop(up.clientX, up.clientY);
        }
      },
      cancel: end,
    });
  };
}

export interface PlainHeaderProps {
  area: PanelTab;
  nextHidden: PanelTab | null;
  /** Without it the area has no add button. */
  onAdd?: () => void;
  onShowHidden: () => void;
  onPointerDown?: (event: ReactPointerEvent<HTMLElement>) => void;
}

export function PlainHeader({ area, nextHidden, onAdd, onShowHidden, onPointerDown }: PlainHeaderProps) {
  return (
    <header
      className={`side-panel-header${nextHidden ? " side-panel-header--switch" : ""}`}
      data-column-header={area}
      onPointerDown={onPointerDown}
      onClick={(event) => {
        if (nextHidden && !(event.target as Element).closest("button")) onShowHidden();
      }}
    >
      <span className="side-panel-header-label">{TAB_TITLES[area]}</span>
      {nextHidden && <span className="side-panel-header-hint">{`${TAB_TITLES[nextHidden]} →`}</span>}
      {onAdd && area !== "socials" && (
        <button type="button" className="side-panel-add-btn" aria-label={ADD_LABELS[area]} title={ADD_LABELS[area]} onClick={onAdd}>
          +
        </button>
      )}
    </header>
  );
}

export function StackedHeader({ area, onAdd, onDrop, onMove }: { area: PanelTab; onAdd?: () => void; onDrop: (x: number, y: number) => void; onMove: (x: number, y: number) => void }) {
  const onPointerDown = useHeaderDrag("stackedHeader", onDrop, onMove);
  return <PlainHeader area={area} nextHidden={null} onAdd={onAdd} onShowHidden={() => undefined} onPointerDown={onPointerDown} />;
}

export function ColumnHeader(props: { area: PanelTab; nextHidden: PanelTab | null; several: boolean; onAdd?: () => void; onShowHidden: () => void; onDrop: (x: number, y: number) => void }) {
  const onPointerDown = useHeaderDrag("columnHeader", props.onDrop);
  return <PlainHeader area={props.area} nextHidden={props.nextHidden} onAdd={props.onAdd} onShowHidden={props.onShowHidden} onPointerDown={props.several ? onPointerDown : undefined} />;
}

export function StackedOptionsButton({ current, onPick, buttonRef }: { current: PanelArea | null; onPick: (area: PanelArea | null) => void; buttonRef: RefObject<HTMLButtonElement | null> }) {
  return (
    <button type="button" ref={buttonRef} className="side-panel-gear" aria-label="Sidebar options" aria-expanded={current !== null} onClick={() => onPick(current ? null : "notes")}>
      ⚙
    </button>
  );
}
