import type { ReactNode } from "react";
import { ModalDialog, type ModalDialogProps } from "./ModalDialog";

export type DialogOverlayProps = ModalDialogProps & {
  /** While busy, neither a click outside nor Escape closes. */
  busy?: boolean;
  children: ReactNode;
};

/** A modal dialog over a dimmed page; a click on the dimmed part or Escape closes it. */
export function DialogOverlay({ onRequestClose, busy = false, className, children, ...rest }: DialogOverlayProps) {
  const close = busy ? undefined : onRequestClose;
  return (
    <div
      className="dialog-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close?.();
      }}
    >
      <ModalDialog className={["dialog", className].filter(Boolean).join(" ")} onRequestClose={close} {...rest}>
        {children}
      </ModalDialog>
    </div>
  );
}
