import { useRef, type HTMLAttributes, type RefObject } from "react";
import { useDismiss } from "./useDismiss";

export type PopoverProps = HTMLAttributes<HTMLDivElement> & {
  onClose: () => void;
  /** The button that opened the popover: presses on it are its own business. */
  anchorRef?: RefObject<HTMLElement | null>;
};

/** A floating panel closed by a press outside it (and its button) or Escape. */
export function Popover({ onClose, anchorRef, className, children, ...rest }: PopoverProps) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(anchorRef ? [ref, anchorRef] : [ref], onClose);
  return (
    <div ref={ref} className={["popover", className].filter(Boolean).join(" ")} {...rest}>
      {children}
    </div>
  );
}
