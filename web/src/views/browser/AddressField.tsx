// The strip's address field: the page's address at rest, the full address
// selected while focused, and typed text sent as an address or a search.
import { useEffect, useRef, useState } from "react";
import { displayAddress, normalizeTypedAddress } from "../../model/browser/addresses";

export interface AddressFieldProps {
  url: string;
  /** A notice that stands in for the address while the field is not being edited. */
  notice: string | null;
  /** Focuses and selects the field whenever it changes to a new positive number. */
  focusRequest: number;
  onEditingChange: (editing: boolean) => void;
  onNoticeClick: () => void;
  onNavigate: (url: string) => void;
}

export function AddressField(props: AddressFieldProps) {
  const { url, notice, focusRequest, onEditingChange } = props;
  const input = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState(false);
  const [typed, setTyped] = useState<string | null>(null);
  // The click that focuses the field would otherwise undo its selection on release.
  const focusedByClick = useRef(false);

  useEffect(() => {
    if (focusRequest <= 0) return;
    input.current?.focus();
    input.current?.select();
  }, [focusRequest]);

  // Untouched, the field follows the page and stays fully selected.
  useEffect(() => {
    if (focused && typed === null) input.current?.select();
  }, [focused, typed, url]);

  useEffect(() => onEditingChange(focused), [focused, onEditingChange]);

  const value = typed ?? (focused ? url : displayAddress(url));

  return (
    <div className="browser-address">
      <input
        ref={input}
        className="browser-address-field"
        type="text"
        spellCheck={false}
        autoComplete="off"
        placeholder="Search or enter address"
        aria-label="Search or enter address"
        value={value}
        onFocus={() => setFocused(true)}
        onMouseDown={() => (focusedByClick.current = document.activeElement !== input.current)}
        onMouseUp={(event) => {
          if (focusedByClick.current) event.preventDefault();
          focusedByClick.current = false;
        }}
        onBlur={() => {
          setFocused(false);
          setTyped(null);
        }}
        onChange={(event) => setTyped(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            const target = normalizeTypedAddress(value);
            input.current?.blur();
            if (target) props.onNavigate(target);
          } else if (event.key === "Escape") {
            event.preventDefault();
            input.current?.blur();
          }
        }}
      />
      {notice !== null && !focused ? (
        <button type="button" className="browser-address-notice" onClick={props.onNoticeClick}>
          {notice}
        </button>
      ) : null}
    </div>
  );
}
