import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { followPointer, moveInOrder } from "./dragSupport";
import { placeAtPoint } from "./placement";
import { slotOffset, tabDragLayout, type TabBox } from "./tabStripGeometry";
import { useMenuKeyboard } from "./useMenuKeyboard";

const ACTIVATION_DISTANCE = 4;
const MENU_GAP = 4;
const SETTLE_MS = 160;
const BODY_DRAGGING = "sidebar-tabs-dragging";

export type TabAddMenuItem = { label: string; onClick: () => void };
export type TabAddButton = { tabId: string; title?: string; onClick?: () => void; menuItems?: TabAddMenuItem[] };

export type SidebarTabStripProps = {
  tabs: readonly string[];
  labels: Readonly<Record<string, string>>;
  activeTabs: readonly string[];
  onTabClick: (tabId: string, event: ReactMouseEvent<HTMLButtonElement>) => void;
  /** A right click on a tab, at the pointer. */
  onTabContextMenu?: (tabId: string, point: { x: number; y: number }) => void;
  onReorder: (order: string[]) => void;
  addButton?: TabAddButton;
  addButtons?: readonly TabAddButton[];
};

type DragView = { dragged: number; shifts: number[]; settling: boolean };

/** The sidebar's tabs: selectable, reorderable by dragging, each with an optional add button or menu. */
export function SidebarTabStrip({ tabs, labels, activeTabs, onTabClick, onTabContextMenu, onReorder, addButton, addButtons }: SidebarTabStripProps) {
  const stripRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<DragView | null>(null);
  const [instant, setInstant] = useState(false);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const dragEnded = useRef(false);
  const cleanup = useRef<(() => void) | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuAnchor = useRef<HTMLButtonElement | null>(null);

  // The strip scrolls sideways, which clips whatever hangs below it: the
  // add menu is placed in the window instead, under its button.
  useLayoutEffect(() => {
    const menu = menuRef.current;
    const anchor = menuAnchor.current?.getBoundingClientRect();
    if (menu && anchor) placeAtPoint(menu, anchor.left, anchor.bottom + MENU_GAP);
  }, [menuFor]);

  useEffect(() => () => cleanup.current?.(), []);

  // The add menu moves by arrows like every menu; closing gives focus back to its button.
  const onMenuKey = useMenuKeyboard(menuRef, menuFor !== null, () => setMenuFor(null));

  useEffect(() => {
    if (menuFor === null) return;
    const onPress = (event: PointerEvent) => {
      if (!stripRef.current?.contains(event.target as Node)) setMenuFor(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setMenuFor(null);
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [menuFor]);

  const buttons = addButtons ?? (addButton ? [addButton] : []);

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>, dragged: number) => {
    if (event.button !== 0 || tabs.length < 2 || cleanup.current || !stripRef.current) return;
    if ((event.target as Element).closest(".tab-add-btn, .tab-add-menu")) return;
    const wrappers = Array.from(stripRef.current.querySelectorAll<HTMLElement>(":scope > .tab-with-add"));
    const boxes: TabBox[] = wrappers.map((wrapper) => {
      const rect = wrapper.getBoundingClientRect();
      return { left: rect.left, width: rect.width };
    });
    const stripRect = stripRef.current.getBoundingClientRect();
    const strip = { left: stripRect.left, right: stripRect.right };
    const startX = event.clientX;
    const order = [...tabs];
    let active = false;
    let index = dragged;
    let shifts: number[] = boxes.map(() => 0);
    let settleTimer: ReturnType<typeof setTimeout> | undefined;

    const finish = () => {
      stop();
      clearTimeout(settleTimer);
      document.body.classList.remove(BODY_DRAGGING);
      window.removeEventListener("keydown", onEscape, true);
      cleanup.current = null;
      setView(null);
    };
    const onEscape = (key: KeyboardEvent) => {
      if (key.key !== "Escape") return;
      key.preventDefault();
      key.stopImmediatePropagation();
      finish();
    };
    const stop = followPointer({
      move: (move) => {
        const dx = move.clientX - startX;
        if (!active && Math.abs(dx) < ACTIVATION_DISTANCE) return;
        active = true;
        dragEnded.current = true;
        document.body.classList.add(BODY_DRAGGING);
        const layout = tabDragLayout(boxes, dragged, dx, strip);
        index = layout.index;
        shifts = layout.shifts;
        setView({ dragged, shifts, settling: false });
      },
      up: () => {
        if (!active) {
          finish();
          return;
        }
        stop();
        const settled = shifts.map((shift, at) => (at === dragged ? slotOffset(boxes, dragged, index) : shift));
        setView({ dragged, shifts: settled, settling: true });
        settleTimer = setTimeout(() => {
          finish();
          if (index !== dragged) {
            setInstant(true);
            requestAnimationFrame(() => requestAnimationFrame(() => setInstant(false)));
            onReorder(moveInOrder(order, order[dragged]!, index));
          }
        }, SETTLE_MS);
      },
      cancel: () => finish(),
    });
    window.addEventListener("keydown", onEscape, true);
    cleanup.current = finish;
    dragEnded.current = false;
  };

  const classes = ["sidebar-tabs"];
  if (tabs.length === 1) classes.push("sidebar-tabs--single");
  if (view) classes.push("sidebar-tabs--reordering");
  if (instant) classes.push("sidebar-tabs--instant");

  return (
    <div ref={stripRef} className={classes.join(" ")} role="tablist">
      {tabs.map((tabId, at) => {
        const isDragged = view?.dragged === at;
        const shift = view?.shifts[at] ?? 0;
        const add = buttons.find((button) => button.tabId === tabId);
        const wrapperClasses = ["tab-with-add"];
        if (isDragged) wrapperClasses.push("tab-with-add--dragging", "tab-with-add--follow");
        return (
          <div
            key={tabId}
            className={wrapperClasses.join(" ")}
            style={view ? { transform: `translateX(${shift}px)`, transition: isDragged && !view.settling ? "none" : `transform ${SETTLE_MS}ms` } : undefined}
            onPointerDown={(event) => onPointerDown(event, at)}
          >
            <button
              type="button"
              role="tab"
              className={`sidebar-tab${activeTabs.includes(tabId) ? " sidebar-tab--active" : ""}`}
              aria-selected={activeTabs.includes(tabId)}
              data-tab-id={tabId}
              onClick={(event) => {
                if (dragEnded.current) {
                  dragEnded.current = false;
                  return;
                }
                onTabClick(tabId, event);
              }}
              onContextMenu={
                onTabContextMenu
                  ? (event) => {
                      event.preventDefault();
                      onTabContextMenu(tabId, { x: event.clientX, y: event.clientY });
                    }
                  : undefined
              }
            >
              {labels[tabId] ?? tabId}
            </button>
            {add && (
              <button
                type="button"
                className="tab-add-btn"
                aria-label={add.title ?? "Add"}
                title={add.title ?? "Add"}
                aria-haspopup={add.menuItems ? "menu" : undefined}
                aria-expanded={add.menuItems ? menuFor === tabId : undefined}
                onClick={(event) => {
                  add.onClick?.();
                  menuAnchor.current = event.currentTarget;
                  if (add.menuItems) setMenuFor((open) => (open === tabId ? null : tabId));
                }}
              >
                +
              </button>
            )}
            {add?.menuItems && menuFor === tabId && (
              <div ref={menuRef} className="tab-add-menu" role="menu" tabIndex={-1} style={{ position: "fixed" }} onKeyDown={onMenuKey}>
                {add.menuItems.map((item) => (
                  <button
                    key={item.label}
                    type="button"
                    role="menuitem"
                    className="context-menu-item"
                    onClick={() => {
                      setMenuFor(null);
                      item.onClick();
                    }}
                  >
                    {item.label}
                  </button>
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
