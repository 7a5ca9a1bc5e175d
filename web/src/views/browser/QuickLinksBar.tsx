// The saved quick links as round buttons around a toolbar or corner button:
// inline, or in a dial that opens on hover; dragged to reorder and removed
// from a small menu.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { ResourceItem } from "../../model/resources/itemTypes";
import { cornerDialWidth, dropSide, quickLinkMenuPlace, quickLinkName, quickLinkTooltip, type QuickLink } from "../../model/browser/quickLinks";
import { ResourceIcon } from "../../ui";
import { startPointerDrag } from "../../ui/pointerDrag";
import { useDismiss } from "../../ui/useDismiss";
import { useMenuKeyboard } from "../../ui/useMenuKeyboard";
import "./quickLinks.css";

export const DIAL_OPEN_MS = 120;
export const DIAL_CLOSE_MS = 250;
export const DRAG_THRESHOLD_PX = 5;

export type QuickLinksPlacement = "tab" | "icon" | "corner";

export interface QuickLinksBarProps {
  links: readonly QuickLink[];
  placement: QuickLinksPlacement;
  alwaysShown: boolean;
  onOpen: (link: QuickLink) => void;
  onRemove?: (link: QuickLink) => void;
  onReorder?: (draggedId: string, targetId: string, side: "before" | "after") => void;
  onCoverPageChange?: (covering: boolean) => void;
  children: ReactNode;
}

interface Drop {
  id: string;
  side: "before" | "after";
}

const BROWSER_PANE = ".editor-mode-pane--browser:not([hidden])";

function overlapsBrowserPane(element: Element | null): boolean {
  const pane = document.querySelector(BROWSER_PANE)?.getBoundingClientRect();
  const box = element?.getBoundingClientRect();
  if (!pane || !box || box.width === 0 || box.height === 0) return false;
  return box.left < pane.right && pane.left < box.right && box.top < pane.bottom && pane.top < box.bottom;
}

const iconResource = (link: QuickLink) => ({ id: link.id, type: "website", url: link.url, iconDataUrl: link.icon }) as unknown as ResourceItem;

export function QuickLinksBar(props: QuickLinksBarProps) {
  const { links, placement } = props;
  const bar = useRef<HTMLDivElement>(null);
  const dial = useRef<HTMLDivElement>(null);
  const [dialOpen, setDialOpen] = useState(false);
  const [menuFor, setMenuFor] = useState<QuickLink | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);
  const [drop, setDropState] = useState<Drop | null>(null);
  const dropRef = useRef<Drop | null>(null);
  const setDrop = (next: Drop | null) => {
    dropRef.current = next;
    setDropState(next);
  };
  const [dialWidth, setDialWidth] = useState<number | undefined>(undefined);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const pointerInside = useRef(false);
  const busy = useRef({ menu: false, dragging: false });
  busy.current = { menu: menuFor !== null, dragging: dragging !== null };

  const inline = props.alwaysShown && placement !== "tab";
  const reorderable = props.onReorder !== undefined && links.length >= 2;

  const later = (run: () => void, ms: number) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(run, ms);
  };
  const closeDialSoon = () =>
    later(() => {
      if (!busy.current.menu && !busy.current.dragging && !pointerInside.current) setDialOpen(false);
    }, DIAL_CLOSE_MS);
  useEffect(() => () => clearTimeout(timer.current), []);

  useLayoutEffect(() => {
    if (!dialOpen || placement !== "corner" || !bar.current) return;
    const panel = bar.current.closest(".right-panel")?.getBoundingClientRect();
    if (panel) setDialWidth(cornerDialWidth(bar.current.getBoundingClientRect().left, panel.left));
  }, [dialOpen, placement]);

  const coverChange = useRef(props.onCoverPageChange);
  coverChange.current = props.onCoverPageChange;
  const [covering, setCovering] = useState(false);
  // The menu counts only once it stands where it belongs, which is known after its first layout.
  const [menuPlaced, setMenuPlaced] = useState(0);
  useLayoutEffect(() => {
    const now = (dialOpen && overlapsBrowserPane(dial.current)) || (menuFor !== null && overlapsBrowserPane(document.querySelector(".quick-links-menu[data-placed]")));
    setCovering(now);
  }, [dialOpen, menuFor, menuPlaced]);
  const reported = useRef(false);
  useEffect(() => {
    if (covering === reported.current) return;
    reported.current = covering;
    coverChange.current?.(covering);
  }, [covering]);
  // A bar taken away while its dial or menu covers the page (its button switched off) gives the page back.
  useEffect(
    () => () => {
      if (reported.current) coverChange.current?.(false);
    },
    [],
  );

  const open = (link: QuickLink) => {
    clearTimeout(timer.current);
    setDialOpen(false);
    props.onOpen(link);
  };

  const startDrag = (event: React.PointerEvent, link: QuickLink) => {
    if (event.button !== 0) return;
    if (!reorderable) return;
    startPointerDrag(event, {
      threshold: DRAG_THRESHOLD_PX,
      label: quickLinkName(link),
      onStart: () => setDragging(link.id),
      onMove: ({ x, y }) => {
        const target = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-quick-link-id]");
        const id = target?.dataset.quickLinkId;
        if (!target || !id || id === link.id || !bar.current?.contains(target)) {
          setDrop(null);
          return;
        }
        const rightToLeft = getComputedStyle(target.parentElement ?? target).direction === "rtl";
        setDrop({ id, side: dropSide(x, target.getBoundingClientRect(), rightToLeft) });
      },
      onDrop: () => {
        const target = dropRef.current;
        if (target) props.onReorder?.(link.id, target.id, target.side);
      },
      onEnd: () => {
        setDragging(null);
        setDrop(null);
        closeDialSoon();
      },
      onClick: () => open(link),
    });
  };

  const linkButton = (link: QuickLink) => {
    const classes = [placement === "corner" ? "right-panel-ai-button quick-link" : "toolbar-socials-btn quick-link"];
    if (dragging === link.id) classes.push("quick-link--dragging");
    if (drop?.id === link.id) classes.push(drop.side === "before" ? "quick-link--drop-left" : "quick-link--drop-right");
    return (
      <button
        key={link.id}
        type="button"
        className={classes.join(" ")}
        data-quick-link-id={link.id}
        aria-label={quickLinkName(link)}
        title={quickLinkTooltip(link)}
        onPointerDown={(event) => startDrag(event, link)}
        // Pointer clicks arrive through the drag, which tells a click from a drag; keys click here.
        onClick={(event) => (!reorderable || event.detail === 0) && open(link)}
        onContextMenu={(event) => {
          event.preventDefault();
          if (props.onRemove) setMenuFor(link);
        }}
      >
        <ResourceIcon resource={iconResource(link)} />
      </button>
    );
  };

  const classes = ["quick-links", `quick-links--${placement}`];
  if (placement === "tab") classes.push("toolbar-mode-button-wrap");
  if (dragging) classes.push("quick-links--dragging");

  return (
    <div
      ref={bar}
      className={classes.join(" ")}
      onPointerEnter={() => {
        pointerInside.current = true;
        if (inline || links.length === 0) return;
        if (dialOpen) clearTimeout(timer.current);
        else later(() => setDialOpen(true), DIAL_OPEN_MS);
      }}
      onPointerLeave={() => {
        pointerInside.current = false;
        if (dialOpen) closeDialSoon();
        else clearTimeout(timer.current);
      }}
      onClick={(event) => {
        if (dialOpen && !dial.current?.contains(event.target as Node)) setDialOpen(false);
      }}
    >
      {props.children}
      {links.length > 0 && inline ? (
        <div className="quick-links-inline" role="group" aria-label="Quick Links">
          {links.map(linkButton)}
        </div>
      ) : null}
      {links.length > 0 && !inline && dialOpen ? (
        <div ref={dial} className="quick-links-dial" role="menu" aria-label="Quick Links" style={dialWidth === undefined ? undefined : { maxWidth: dialWidth }}>
          {links.map(linkButton)}
        </div>
      ) : null}
      {menuFor ? (
        <RemovalMenu
          link={menuFor}
          corner={placement === "corner"}
          bar={bar}
          onPlaced={() => setMenuPlaced((n) => n + 1)}
          onRemove={() => {
            setMenuFor(null);
            props.onRemove?.(menuFor);
          }}
          onClose={(outsideBar) => {
            setMenuFor(null);
            if (outsideBar) setDialOpen(false);
          }}
        />
      ) : null}
    </div>
  );
}

function RemovalMenu(props: {
  link: QuickLink;
  corner: boolean;
  bar: React.RefObject<HTMLDivElement | null>;
  onPlaced: () => void;
  onRemove: () => void;
  onClose: (outsideBar: boolean) => void;
}) {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const anchors = Array.from(props.bar.current?.querySelectorAll<HTMLElement>("[data-quick-link-id]") ?? []);
    const anchor = anchors.find((element) => element.dataset.quickLinkId === props.link.id)?.getBoundingClientRect();
    const own = menu.current?.getBoundingClientRect();
    if (!anchor || !own) return;
    setPlace(quickLinkMenuPlace(anchor, own, { width: innerWidth, height: innerHeight }, props.corner));
  }, [props.link.id, props.corner, props.bar]);
  const onPlaced = useRef(props.onPlaced);
  onPlaced.current = props.onPlaced;
  useLayoutEffect(() => {
    if (place) onPlaced.current();
  }, [place]);
  const lastPress = useRef<EventTarget | null>(null);
  useEffect(() => {
    const note = (event: PointerEvent) => (lastPress.current = event.target);
    document.addEventListener("pointerdown", note, true);
    return () => document.removeEventListener("pointerdown", note, true);
  }, []);
  const close = () => props.onClose(lastPress.current instanceof Node && !props.bar.current?.contains(lastPress.current));
  useDismiss([menu], close);
  const onKeyDown = useMenuKeyboard(menu, true, () => props.onClose(false), { focusInitialItem: false });
  return (
    <div
      ref={menu}
      role="menu"
      tabIndex={-1}
      aria-label={quickLinkName(props.link)}
      className="context-menu quick-links-menu"
      data-placed={place ? "" : undefined}
      style={{ position: "fixed", left: place?.left ?? 0, top: place?.top ?? 0, visibility: place ? undefined : "hidden" }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      <button type="button" className="context-menu-item" onClick={props.onRemove}>
        Remove from Quick Links
      </button>
    </div>
  );
}
