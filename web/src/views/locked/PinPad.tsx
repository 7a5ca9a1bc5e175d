import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { MAX_PIN_DIGITS, MIN_PIN_DIGITS, USE_YOUR_PASSWORD } from "../../model/lockedFiles";

export type PinPadProps = {
  title: string;
  subtitle?: string;
  /** The PIN's known length: the pad submits by itself at that many digits. */
  fixedLength?: number;
  /** Answers an error text to show, or nothing. */
  onSubmit: (pin: string) => Promise<string | undefined>;
  onOwnerAuth?: () => void;
  ownerAuthLabel?: string;
  footer?: React.ReactNode;
  /** Replaces the message line and stops the keys while set. */
  blocked?: string;
  autoFocus?: boolean;
  submitLabel?: string;
};

const DIGIT_KEYS = ["1", "2", "3", "4", "5", "6", "7", "8", "9"];

/** The PIN pad: on-screen keys or the keyboard, dots for what was typed. */
export function PinPad({
  title, subtitle, fixedLength, onSubmit, onOwnerAuth, ownerAuthLabel = USE_YOUR_PASSWORD, footer, blocked,
  autoFocus = true, submitLabel = "Unlock",
}: PinPadProps) {
  const [digits, setDigitsState] = useState("");
  // Keys can arrive faster than renders: each one builds on the last, not on
  // the digits of the render it was handled in.
  const typed = useRef("");
  const setDigits = (next: string) => {
    typed.current = next;
    setDigitsState(next);
  };
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | undefined>();
  const [shaking, setShaking] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const maxDigits = fixedLength ?? MAX_PIN_DIGITS;
  const disabled = busy || blocked !== undefined;

  useEffect(() => {
    if (autoFocus) ref.current?.focus();
  }, [autoFocus]);
  useEffect(() => {
    if (!shaking) return;
    const timer = setTimeout(() => setShaking(false), 400);
    return () => clearTimeout(timer);
  }, [shaking]);

  const submitting = useRef(false);
  const submit = async (pin: string) => {
    if (pin.length < MIN_PIN_DIGITS || submitting.current) return;
    submitting.current = true;
    setBusy(true);
    let answer: string | undefined;
    try {
      answer = await onSubmit(pin);
    } finally {
      submitting.current = false;
      setBusy(false);
      setDigits("");
      setMessage(answer);
      if (answer) setShaking(true);
      ref.current?.focus();
    }
  };

  const type = (digit: string) => {
    if (disabled || submitting.current || typed.current.length >= maxDigits) return;
    const next = typed.current + digit;
    setDigits(next);
    if (fixedLength !== undefined && next.length === fixedLength) void submit(next);
  };
  const erase = () => !disabled && setDigits(typed.current.slice(0, -1));

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    if (/^[0-9]$/.test(event.key)) type(event.key);
    else if (event.key === "Backspace") erase();
    else if (event.key === "Enter" && !disabled) void submit(typed.current);
    else return;
    event.preventDefault();
  };

  const dots = fixedLength ?? Math.max(MIN_PIN_DIGITS, digits.length);
  return (
    <div ref={ref} className={`pin-pad${shaking ? " pin-pad-shake" : ""}`} tabIndex={-1} onKeyDown={onKeyDown}>
      <div className="pin-pad-title">{title}</div>
      {subtitle && <div className="pin-pad-subtitle">{subtitle}</div>}
      <div className="pin-pad-dots" role="img" aria-label={`${digits.length} digits entered`}>
        {Array.from({ length: dots }, (_, i) => (
          <span key={i} className={i < digits.length ? "pin-dot filled" : "pin-dot"} />
        ))}
      </div>
      <div className="pin-pad-message" role="status">{blocked ?? message ?? ""}</div>
      <div className="pin-pad-keys">
        {DIGIT_KEYS.map((d) => (
          <button key={d} type="button" disabled={disabled} onClick={() => type(d)}>{d}</button>
        ))}
        {onOwnerAuth ? (
          <button type="button" className="pin-pad-owner" title={ownerAuthLabel} aria-label={ownerAuthLabel} disabled={busy} onClick={onOwnerAuth}>
            {ownerAuthLabel}
          </button>
        ) : <span />}
        <button type="button" disabled={disabled} onClick={() => type("0")}>0</button>
        <button type="button" aria-label="Delete digit" title="Delete digit" disabled={disabled || digits.length === 0} onClick={erase}>⌫</button>
      </div>
      {fixedLength === undefined && (
        <button type="button" className="pin-pad-submit" disabled={disabled || digits.length < MIN_PIN_DIGITS} onClick={() => void submit(typed.current)}>
          {submitLabel}
        </button>
      )}
      {footer}
    </div>
  );
}
