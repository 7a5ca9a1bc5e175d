import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { followPointer } from "../../ui";
import { dropIndexAt, headingsOf, nearestDropTarget, outlineMenuPoint, reorderedPages, type OutlineHeading, type PageMarker } from "./outlineModel";
import type { OutlinePanelProps } from "./outlinePanelProps";
import { PageMenu } from "./PageMenu";

const DRAG_DISTANCE = 4;
const bundleIndent = (level: number) => 20 + 10 * (level - 1);

type DropTarget = { pageId: string; pos: number };
type Drag =
  | { kind: "page"; id: string; dropIndex: number }
  | { kind: "bundle"; id: string; target: DropTarget | null };

function Chevron({ name, expanded, onToggle }: { name: string; expanded: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      className={`outline-chevron${expanded ? " outline-chevron--expanded" : ""}`}
      aria-label={`${expanded ? "Collapse" : "Expand"} ${name}`}
      aria-expanded={expanded}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={onToggle}
    >
      ›
    </button>
  );
}

type InlineInputProps = {
  initial: string;
  placeholder?: string;
  label: string;
  /** Leaving the input commits (a rename) rather than cancels (a new page). */
  commitOnBlur: boolean;
  onCommit: (name: string) => void;
  onCancel: () => void;
};

/** A one-line text input that commits a trimmed, non-empty name on Enter and gives up on Escape. */
function InlineInput({ initial, placeholder, label, commitOnBlur, onCommit, onCancel }: InlineInputProps) {
  const [value, setValue] = useState(initial);
  const done = useRef(false);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    const trimmed = value.trim();
    if (commit && trimmed !== "") onCommit(trimmed);
    else onCancel();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") finish(true);
    else if (event.key === "Escape") {
      event.stopPropagation();
      finish(false);
    }
  };
  return (
    <input
      className="outline-input"
      aria-label={label}
      placeholder={placeholder}
      value={value}
      autoFocus
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(commitOnBlur)}
    />
  );
}

export function OutlinePages(props: OutlinePanelProps) {
  const { headings, markers, editorSections: pages, activeSectionId } = props;
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({});
  const [openBundles, setOpenBundles] = useState<Record<string, boolean>>({});
  const [adding, setAdding] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const stopDrag = useRef<(() => void) | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => () => stopDrag.current?.(), []);

  // Forget collapse states of pages that are gone.
  useEffect(() => {
    const ids = new Set(pages.map((page) => page.id));
    setCollapsed((current) => (Object.keys(current).every((id) => ids.has(id)) ? current : Object.fromEntries(Object.entries(current).filter(([id]) => ids.has(id)))));
  }, [pages]);

  useEffect(() => {
    if (!menu) return;
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent && event.key !== "Escape") return;
      if (event.type === "pointerdown" && (event.target as Element).closest?.(".outline-context-menu")) return;
      setMenu(null);
    };
    document.addEventListener("pointerdown", close, true);
    document.addEventListener("keydown", close);
    return () => {
      document.removeEventListener("pointerdown", close, true);
      document.removeEventListener("keydown", close);
    };
  }, [menu]);

  const markerOf = (pageId: string) => markers.find((marker) => marker.kind === "page" && marker.id === pageId);
  const bundles = markers.filter((marker) => marker.kind === "unpaged");
  const bundleDragging = drag?.kind === "bundle";
  const isExpanded = (pageId: string) => bundleDragging || !collapsed[pageId];

  const selectPage = (pageId: string) => {
    props.onSelectSection(pageId);
    setCollapsed((current) => ({ ...current, [pageId]: false }));
  };

  /** Tracks a press; after 4 px (as `moved` measures them) it is a drag, otherwise a plain press on release. */
  const track = (
    event: ReactPointerEvent,
    moved: (dx: number, dy: number) => number,
    handlers: { start: () => void; move: (x: number, y: number) => void; drop: () => void; press: () => void },
  ) => {
    if (event.button !== 0 || stopDrag.current) return;
    const startX = event.clientX;
    const startY = event.clientY;
    let active = false;
    const end = () => {
      remove();
      document.removeEventListener("keydown", onEscape, true);
      document.body.style.userSelect = "";
      stopDrag.current = null;
      setDrag(null);
    };
    const onEscape = (key: globalThis.KeyboardEvent) => {
      if (key.key !== "Escape") return;
      key.stopPropagation();
      end();
    };
    const remove = followPointer({
      move: (move) => {
        if (!active && moved(move.clientX - startX, move.clientY - startY) < DRAG_DISTANCE) return;
        if (!active) {
          active = true;
          document.body.style.userSelect = "none";
          handlers.start();
        }
        handlers.move(move.clientX, move.clientY);
      },
      up: () => {
        if (active) handlers.drop();
        else handlers.press();
        end();
      },
      cancel: end,
    });
    document.addEventListener("keydown", onEscape, true);
    stopDrag.current = end;
  };

  const onPagePointerDown = (event: ReactPointerEvent, index: number) => {
    if ((event.target as Element).closest("button, input")) return;
    const page = pages[index]!;
    let dropIndex = index;
    // Pages stack vertically: only an upward or downward move reorders them.
    track(event, (_, dy) => Math.abs(dy), {
      start: () => setDrag({ kind: "page", id: page.id, dropIndex }),
      move: (_, y) => {
        const rows = Array.from(listRef.current?.querySelectorAll<HTMLElement>(".outline-page-row") ?? []).map((row) => row.getBoundingClientRect());
        dropIndex = dropIndexAt(rows, y);
        setDrag({ kind: "page", id: page.id, dropIndex });
      },
      drop: () => {
        const current = latest.current.editorSections;
        const from = current.findIndex((candidate) => candidate.id === page.id);
        const next = from < 0 ? null : reorderedPages(current, from, dropIndex);
        if (next) latest.current.onReorderSections(next);
      },
      press: () => selectPage(page.id),
    });
  };

  const onBundlePointerDown = (event: ReactPointerEvent, bundle: PageMarker, first: OutlineHeading | undefined) => {
    if ((event.target as Element).closest("button:not(.outline-bundle)")) return;
    let target: DropTarget | null = null;
    track(event, Math.hypot, {
      start: () => setDrag({ kind: "bundle", id: bundle.id, target: null }),
      move: (x, y) => {
        const boxes = Array.from(listRef.current?.querySelectorAll<HTMLElement>(".outline-drop-target") ?? []).map((element) => {
          const rect = element.getBoundingClientRect();
          return { target: { pageId: element.dataset.pageId!, pos: Number(element.dataset.pos) }, left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom };
        });
        target = nearestDropTarget(boxes, x, y);
        setDrag({ kind: "bundle", id: bundle.id, target });
      },
      drop: () => {
        if (target) {
          latest.current.onMoveUnpagedBundle(bundle.id, target.pageId, target.pos);
          // Pages were only shown open for the drag; the one that received the bundle stays open.
          const { pageId } = target;
          setCollapsed((current) => ({ ...current, [pageId]: false }));
        }
      },
      press: () => latest.current.onScrollToPos(first ? first.pos : bundle.end),
    });
  };

  const dropTarget = (pageId: string, pos: number | undefined) =>
    bundleDragging && pos !== undefined ? (
      <div
        className={`outline-drop-target${drag.target?.pageId === pageId && drag.target.pos === pos ? " outline-drop-target--active" : ""}`}
        data-page-id={pageId}
        data-pos={pos}
      />
    ) : null;

  return (
    <div className={`outline-pages${drag ? " outline-pages--dragging" : ""}`} ref={listRef}>
      {bundles.length > 0 && (
        <section className="outline-unpaged">
          <div className="outline-section-label">Unpaged</div>
          {bundles.map((bundle) => {
            const own = headingsOf(bundle, headings);
            const name = own[0]?.text || "Untitled content";
            const open = !!openBundles[bundle.id];
            return (
              <div key={bundle.id} className={`outline-bundle-row${drag?.kind === "bundle" && drag.id === bundle.id ? " outline-bundle-row--dragging" : ""}`}>
                <div className="outline-bundle-line" onPointerDown={(event) => onBundlePointerDown(event, bundle, own[0])}>
                  {own.length > 1 && <Chevron name={name} expanded={open} onToggle={() => setOpenBundles((current) => ({ ...current, [bundle.id]: !open }))} />}
                  <button
                    type="button"
                    className="outline-bundle"
                    onKeyDown={(event) => {
                      if (event.key === "Enter" || event.key === " ") props.onScrollToPos(own[0] ? own[0].pos : bundle.end);
                    }}
                  >
                    {name}
                  </button>
                  <span className="outline-hint">Drag into a page</span>
                </div>
                {open &&
                  own.slice(1).map((heading) => (
                    <button key={heading.pos} type="button" className="outline-heading" style={{ paddingLeft: bundleIndent(heading.level) }} onClick={() => props.onScrollToPos(heading.pos)}>
                      <span className="outline-heading__tag">H{heading.level}</span>
                      <span className="outline-heading__text">{heading.text}</span>
                    </button>
                  ))}
              </div>
            );
          })}
        </section>
      )}
      <div className="outline-pages__header">
        <button
          type="button"
          className={`outline-section-label outline-all-pages${activeSectionId === null ? " outline-all-pages--active" : ""}`}
          onClick={() => {
            props.onSelectSection(null);
            setCollapsed({});
          }}
        >
          Pages
        </button>
        <button type="button" className="outline-add-page" aria-label="Add page" title="Add page" onClick={() => setAdding(true)}>
          +
        </button>
      </div>
      {adding && (
        <InlineInput
          initial=""
          placeholder="Page name..."
          label="Page name"
          commitOnBlur={false}
          onCommit={(name) => {
            setAdding(false);
            props.onAddSection(name);
          }}
          onCancel={() => setAdding(false)}
        />
      )}
      {pages.length === 0 && !adding && <p className="outline-empty">No pages yet</p>}
      {pages.map((page, index) => {
        const marker = markerOf(page.id);
        const own = marker ? headingsOf(marker, headings) : [];
        const expanded = isExpanded(page.id);
        const classes = ["outline-page-row"];
        if (page.id === activeSectionId) classes.push("outline-page-row--active");
        if (drag?.kind === "page" && drag.id === page.id) classes.push("outline-page-row--dragging");
        if (drag?.kind === "page" && drag.dropIndex === index) classes.push("outline-page-row--drop-before");
        return (
          <div key={page.id} className="outline-page">
            <div
              className={classes.join(" ")}
              role="button"
              tabIndex={0}
              onPointerDown={(event) => onPagePointerDown(event, index)}
              onKeyDown={(event) => {
                if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) selectPage(page.id);
              }}
              onContextMenu={(event) => {
                event.preventDefault();
                setMenu({ id: page.id, ...outlineMenuPoint(event.clientX, event.clientY) });
              }}
            >
              <Chevron name={page.name} expanded={expanded} onToggle={() => setCollapsed((current) => ({ ...current, [page.id]: expanded }))} />
              {renaming === page.id ? (
                <InlineInput
                  initial={page.name}
                  label="Page name"
                  commitOnBlur
                  onCommit={(name) => {
                    setRenaming(null);
                    props.onRenameSection(page.id, name);
                  }}
                  onCancel={() => setRenaming(null)}
                />
              ) : (
                <span className="outline-page-name" onDoubleClick={() => setRenaming(page.id)}>
                  {page.name}
                </span>
              )}
            </div>
            {expanded && (
              <div className="outline-page-headings">
                {dropTarget(page.id, marker?.end)}
                {own.map((heading) => (
                  <div key={heading.pos}>
                    {dropTarget(page.id, heading.pos)}
                    <button
                      type="button"
                      className="outline-heading"
                      style={{ paddingLeft: bundleIndent(heading.level) }}
                      onClick={() => {
                        props.onSelectSection(page.id);
                        requestAnimationFrame(() => latest.current.onScrollToPos(heading.pos));
                      }}
                    >
                      <span className="outline-heading__tag">H{heading.level}</span>
                      <span className="outline-heading__text">{heading.text}</span>
                    </button>
                  </div>
                ))}
                {/* An empty page has one place, its start. */}
                {marker && marker.rangeEnd !== marker.end && dropTarget(page.id, marker.rangeEnd)}
              </div>
            )}
          </div>
        );
      })}
      {drag?.kind === "page" && drag.dropIndex === pages.length && <div className="outline-page-drop-end" />}
      {menu && (
        <PageMenu
          key={menu.id}
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          onDelete={() => {
            setMenu(null);
            props.onDeleteSection(menu.id);
          }}
        />
      )}
    </div>
  );
}
