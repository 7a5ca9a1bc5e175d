import { useLayoutEffect, useRef, type ReactNode } from "react";
import { placeAtPoint } from "./placement";
import { useClosedWithContextMenus } from "./contextMenuClosing";
import { useDismiss } from "./useDismiss";
import { useMenuKeyboard } from "./useMenuKeyboard";

export type ContextMenuProps = {
  x: number;
  y: number;
  onClose: () => void;
  label?: string;
  className?: string;
  focusInitialItem?: boolean;
  children: ReactNode;
};

/** A menu at a point, kept inside the window, closed by a press outside, Escape or `closeContextMenus`. */
export function ContextMenu({ x, y, onClose, label, className, focusInitialItem = true, children }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (ref.current) placeAtPoint(ref.current, x, y);
  }, [x, y]);
  useDismiss([ref], onClose);
  useClosedWithContextMenus(onClose);
  const onKeyDown = useMenuKeyboard(ref, true, onClose, { focusInitialItem });
  return (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      tabIndex={-1}
      className={["context-menu", className].filter(Boolean).join(" ")}
      style={{ position: "fixed", left: x, top: y }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {children}
    </div>
  );
}

export type MenuItemProps = { onSelect: () => void; disabled?: boolean; children: ReactNode; className?: string };

export function MenuItem({ onSelect, disabled = false, children, className }: MenuItemProps) {
  return (
    <button
      type="button"
      className={["context-menu-item", disabled ? "disabled" : "", className ?? ""].filter(Boolean).join(" ")}
      disabled={disabled}
      onClick={onSelect}
    >
      {children}
    </button>
  );
}

export function MenuSeparator() {
  return <div className="context-menu-separator" />;
}
