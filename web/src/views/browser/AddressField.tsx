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
  // Focus comes before or after the press: the field may still be the strip's
  // focused element while another view has the keyboard, and regains focus
  // with the strip's view.
  const freshFocus = useRef(false);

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
        onFocus={() => {
          freshFocus.current = true;
          setFocused(true);
        }}
        onMouseDown={() => {
          if (document.activeElement !== input.current || !document.hasFocus()) freshFocus.current = true;
        }}
        onMouseUp={(event) => {
          // The press may have put the caret down after the field selected its text.
          if (freshFocus.current) {
            event.preventDefault();
            input.current?.select();
          }
          freshFocus.current = false;
        }}
        onBlur={() => {
          setFocused(false);
          setTyped(null);
        }}
        onChange={(event) => setTyped(event.target.value)}
        onKeyDown={(event) => {
          freshFocus.current = false;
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
