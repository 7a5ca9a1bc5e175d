import { useRef } from "react";
import { useMenuKeyboard } from "../../ui";

export type PageMenuProps = { x: number; y: number; onDelete: () => void; onClose: () => void };

/** A page's context menu: it takes the focus like every menu and gives it back when it closes. */
export function PageMenu({ x, y, onDelete, onClose }: PageMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeyboard(ref, true, onClose);
  return (
    <div ref={ref} className="outline-context-menu" role="menu" tabIndex={-1} style={{ position: "fixed", left: x, top: y }} onKeyDown={onKeyDown}>
      <button type="button" role="menuitem" className="context-menu-item" onClick={onDelete}>
        Delete
      </button>
    </div>
  );
}
