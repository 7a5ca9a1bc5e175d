// A button showing the chosen palette that opens a keyboard-driven list of all palettes.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { paletteDotColor } from "../model/theme/colorVariables";
import { PALETTES, paletteColors, type PaletteId } from "../model/theme/palettes";

export interface PalettePickerProps {
  owner: string;
  value: PaletteId;
  onChange: (palette: PaletteId) => void;
}

function Dots({ palette }: { palette: string }) {
  return (
    <span className="palette-picker__dots" aria-hidden="true">
      {paletteColors(palette).map(({ slot, hue }) => (
        <span key={slot} className="palette-picker__dot" style={{ background: paletteDotColor(hue) }} />
      ))}
    </span>
  );
}

export function PalettePicker({ owner, value, onChange }: PalettePickerProps) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const [maxHeight, setMaxHeight] = useState<number | undefined>();
  const listId = useId();
  const current = PALETTES.find((palette) => palette.id === value) ?? PALETTES[0]!;

  const openList = () => {
    setActive(Math.max(0, PALETTES.findIndex((palette) => palette.id === value)));
    setOpen(true);
  };
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) buttonRef.current?.focus();
  };
  const choose = (palette: PaletteId) => {
    onChange(palette);
    close(true);
  };

  useEffect(() => {
    if (!open) return;
    (listRef.current?.children[active] as HTMLElement | undefined)?.focus();
  }, [open, active]);

  useEffect(() => {
    if (!open) return;
    setMaxHeight(spaceBelow(rootRef.current));
    const onPress = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) close(false);
    };
    document.addEventListener("pointerdown", onPress);
    return () => document.removeEventListener("pointerdown", onPress);
  }, [open]);

  const onButtonKey = (event: KeyboardEvent) => {
    if (!open && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
      event.preventDefault();
      openList();
    }
  };
  const onListKey = (event: KeyboardEvent) => {
    const last = PALETTES.length - 1;
    const moves: Record<string, () => number> = {
      ArrowDown: () => (active === last ? 0 : active + 1),
      ArrowUp: () => (active === 0 ? last : active - 1),
      Home: () => 0,
      End: () => last,
    };
    if (moves[event.key]) {
      event.preventDefault();
      setActive(moves[event.key]!());
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    }
  };

  return (
    <div className="palette-picker" ref={rootRef}>
      <button
        ref={buttonRef}
        type="button"
        className="palette-picker__button"
        aria-label={`${owner} palette`}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onClick={() => (open ? close(false) : openList())}
        onKeyDown={onButtonKey}
      >
        <span className="palette-picker__label">{current.label}</span>
        <Dots palette={current.id} />
      </button>
      {open && (
        <ul ref={listRef} id={listId} role="listbox" aria-label={`${owner} palette options`} className="palette-picker__list" style={{ maxHeight }} onKeyDown={onListKey}>
          {PALETTES.map((palette, index) => (
            <li
              key={palette.id}
              role="option"
              tabIndex={index === active ? 0 : -1}
              aria-selected={palette.id === value}
              className="palette-picker__option"
              onClick={() => choose(palette.id)}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault();
                  choose(palette.id);
                }
              }}
            >
              <span className="palette-picker__label">{palette.label}</span>
              <Dots palette={palette.id} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** Room between the picker and the bottom of its nearest clipping parent (or the window). */
function spaceBelow(element: HTMLElement | null): number | undefined {
  if (!element) return undefined;
  let limit = window.innerHeight;
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const overflow = getComputedStyle(parent).overflowY;
    if (overflow === "hidden" || overflow === "auto" || overflow === "scroll" || overflow === "clip") {
      limit = Math.min(limit, parent.getBoundingClientRect().bottom);
    }
  }
  const room = limit - element.getBoundingClientRect().bottom - 4;
  return room > 0 ? room : undefined;
}
