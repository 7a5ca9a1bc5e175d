// The toolbar's Socials button and the floating popover it opens: the composer
// for the open document without switching the right panel to its Socials tab.
import { useRef, type ReactNode, type RefObject } from "react";
import type { SocialStatus } from "../../model/documents/types";
import { STATUS_LABELS } from "../../model/socials/composer";
import { ModalDialog, useDismiss } from "../../ui";
import "./socialsPopover.css";
import "./socialsStatus.css";

export const LOCKED_FILE_TEXT = "Locked files can't be posted to Socials.";

/** The status the button's dot shows: none for a draft, or for a file that holds no post yet. */
export const socialsDot = (status: SocialStatus | null): Exclude<SocialStatus, "draft"> | null => (status === null || status === "draft" ? null : status);

export type SocialsButtonProps = {
  /** The open document's name, null without one. */
  fileName: string | null;
  /** The open document's post status; null when it holds no post (it starts as a draft). */
  status: SocialStatus | null;
  /** The open document is locked: the popover offers no composer for it. */
  locked: boolean;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The composer, shown only while the popover is open. */
  panel: ReactNode;
};

const insideDialogOverlay = (target: Element) => target.closest(".dialog-overlay") !== null;

function SocialsPopover({ fileName, status, locked, onClose, anchor, panel }: Omit<SocialsButtonProps, "open" | "onOpenChange"> & { onClose: () => void; anchor: RefObject<HTMLElement | null> }) {
  const ref = useRef<HTMLDivElement>(null);
  // Presses on the button toggle it, and the composer's own dialogs sit in overlays above it.
  useDismiss([ref, anchor], onClose, true, insideDialogOverlay);
  return (
    <div ref={ref} className="socials-popover">
      <ModalDialog modal={false} aria-label="Socials" className="socials-popover-dialog" onRequestClose={onClose}>
        <header className="socials-popover-head">
          <h2 className="socials-popover-title">Socials</h2>
          {fileName !== null && <span className="socials-popover-file">{fileName}</span>}
          {fileName !== null && !locked && <span className={`socials-popover-pill socials-status--${status ?? "draft"}`}>{STATUS_LABELS[status ?? "draft"]}</span>}
          <button type="button" className="socials-popover-close" aria-label="Close Socials" title="Close Socials" onClick={onClose}>
            ×
          </button>
        </header>
        <div className="socials-popover-body">{locked ? <p className="socials-popover-locked">{LOCKED_FILE_TEXT}</p> : panel}</div>
      </ModalDialog>
    </div>
  );
}

/** The Socials button with its status dot, and the popover while it is open. */
export function SocialsButton(props: SocialsButtonProps) {
  const anchor = useRef<HTMLSpanElement>(null);
  const dot = props.locked ? null : socialsDot(props.status);
  const title = dot ? `Socials · ${STATUS_LABELS[dot]}` : "Socials";
  return (
    <span ref={anchor} className="toolbar-socials toolbar-socials--popover">
      <button
        type="button"
        className={`toolbar-socials-btn${props.open ? " toolbar-socials-btn--active" : ""}`}
        aria-haspopup="dialog"
        aria-expanded={props.open}
        title={title}
        onClick={() => props.onOpenChange(!props.open)}
      >
        Socials
        {dot && <span className={`socials-status-dot socials-status--${dot}`} aria-label={STATUS_LABELS[dot]} role="img" />}
      </button>
      {props.open && <SocialsPopover fileName={props.fileName} status={props.status} locked={props.locked} panel={props.panel} anchor={anchor} onClose={() => props.onOpenChange(false)} />}
    </span>
  );
}
