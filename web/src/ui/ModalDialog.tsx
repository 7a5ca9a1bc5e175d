import { useEffect, useRef, useState, type HTMLAttributes, type KeyboardEvent } from "react";
import { focusableElements } from "./focusable";

export type ModalDialogProps = HTMLAttributes<HTMLDivElement> & {
  /** A modal dialog keeps Tab inside itself. */
  modal?: boolean;
  role?: string;
  onRequestClose?: () => void;
};

/**
 * A dialog element that takes focus when it appears, gives it back when it
 * goes, closes on Escape and (when modal) keeps Tab inside.
 */
export function ModalDialog({ modal = true, role = "dialog", onRequestClose, onKeyDown, children, ...rest }: ModalDialogProps) {
  const ref = useRef<HTMLDivElement>(null);
  // Read while rendering: content with autoFocus takes the focus during the
  // commit, before any effect of the dialog could see who had it.
  const [previous] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (!dialog.contains(document.activeElement)) {
      const target = dialog.querySelector<HTMLElement>("[autofocus]") ?? focusableElements(dialog)[0] ?? dialog;
      target.focus();
    }
    return () => {
      if (previous && previous.isConnected) previous.focus();
    };
  }, [previous]);

  // Focus can leave a modal dialog without a key (a press on the dimmed page); the next Tab brings it back.
  useEffect(() => {
    if (!modal) return;
    const onDocumentKey = (event: globalThis.KeyboardEvent) => {
      const dialog = ref.current;
      if (event.key !== "Tab" || event.defaultPrevented || !dialog || dialog.contains(document.activeElement)) return;
      const modals = document.querySelectorAll('[aria-modal="true"]');
      if (modals[modals.length - 1] === dialog) trapTab(dialog, event);
    };
    document.addEventListener("keydown", onDocumentKey);
    return () => document.removeEventListener("keydown", onDocumentKey);
  }, [modal]);

  const handleKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented) return;
    if (event.key === "Escape" && onRequestClose) {
      // A popover open inside the dialog closes first, on its own.
      const layer = event.target instanceof Element ? event.target.closest(".popover") : null;
      if (layer && layer !== ref.current && ref.current?.contains(layer)) return;
      event.preventDefault();
      event.stopPropagation();
      onRequestClose();
      return;
    }
    if (event.key === "Tab" && modal && ref.current) trapTab(ref.current, event);
  };

  return (
    <div ref={ref} role={role} aria-modal={modal || undefined} tabIndex={-1} {...rest} onKeyDown={handleKeyDown}>
      {children}
    </div>
  );
}

function trapTab(dialog: HTMLElement, event: KeyboardEvent | globalThis.KeyboardEvent) {
  const items = focusableElements(dialog);
  const active = document.activeElement;
  if (items.length === 0) {
    event.preventDefault();
    dialog.focus();
    return;
  }
  const first = items[0]!;
  const last = items[items.length - 1]!;
  const outside = !(active instanceof HTMLElement) || !dialog.contains(active) || !items.includes(active);
  if (event.shiftKey) {
    if (outside || active === first || active === dialog) {
      event.preventDefault();
      last.focus();
    }
  } else if (outside || active === last) {
    event.preventDefault();
    first.focus();
  }
}
