// An item's context menu in the panel: rows close the menu before they act, so a
// field or dialog they open is not covered; submenus open on hover or Enter.
import { useLayoutEffect, useRef, useState } from "react";
import { ContextMenu, MENU_ITEM, SUBMENU, SUBMENU_OPENER, SUBMENU_WRAPPER } from "../../ui";
import { placeSubmenu } from "../../ui/placement";
import type { PanelMenuEntry } from "./itemMenu";

export function PanelMenu({ at, label, entries, onClose }: { at: { x: number; y: number }; label: string; entries: PanelMenuEntry[]; onClose: () => void }) {
  return (
    <ContextMenu x={at.x} y={at.y} label={label} className="panel-item-menu" onClose={onClose}>
      <Rows entries={entries} onClose={onClose} />
    </ContextMenu>
  );
}

function Rows({ entries, onClose }: { entries: PanelMenuEntry[]; onClose: () => void }) {
  return (
    <>
      {entries.map((entry) =>
        "entries" in entry ? (
          <Submenu key={entry.label} label={entry.label} entries={entry.entries} onClose={onClose} />
        ) : (
          <button
            key={entry.label}
            type="button"
            role={entry.checked === undefined ? "menuitem" : "menuitemcheckbox"}
            aria-checked={entry.checked}
            title={entry.title}
            className={MENU_ITEM}
            onClick={() => {
              onClose();
              entry.run();
            }}
          >
            {entry.checked !== undefined && <span className="context-menu-check" aria-hidden="true">{entry.checked ? "✓" : ""}</span>}
            <span className="context-menu-label">{entry.label}</span>
            {entry.hint && <span className="context-menu-hint">{entry.hint}</span>}
          </button>
        ),
      )}
    </>
  );
}

function Submenu({ label, entries, onClose }: { label: string; entries: PanelMenuEntry[]; onClose: () => void }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (open && ref.current) placeSubmenu(ref.current);
  }, [open]);
  return (
    <div className={SUBMENU_WRAPPER} onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      <button type="button" role="menuitem" aria-haspopup="menu" aria-expanded={open} className={`${MENU_ITEM} ${SUBMENU_OPENER}`} onClick={() => setOpen(true)}>
        <span className="context-menu-label">{label}</span>
        <span className="context-menu-arrow" aria-hidden="true">
          ▸
        </span>
      </button>
      {open && (
        <div ref={ref} role="menu" className={`${SUBMENU} context-menu`} aria-label={label}>
          <Rows entries={entries} onClose={onClose} />
        </div>
      )}
    </div>
  );
}
