// Draws a menu model's entries with the shared menu classes, so the menu
// keyboard reads submenus, checks and disabled rows from the structure.
import { useLayoutEffect, useRef, useState } from "react";
import { MENU_ITEM, MENU_SEPARATOR, SUBMENU, SUBMENU_OPENER, SUBMENU_WRAPPER } from "../../ui";
import { placeSubmenu } from "../../ui/placement";
import type { MenuCall, TextCall } from "./actions";
import { AlarmCalendar } from "./alarmCalendar";
import { AlarmTimeField } from "./alarmTimeField";
import { SnoozeDateTime } from "./snoozeDateTime";
import type { FieldEntry, FilterEntry, ItemEntry, KeepOpen, MenuEntry, SubmenuEntry, SwatchesEntry } from "./entries";

/** How drawn entries reach the menu's host. */
export interface EntryRunner {
  choose(call: MenuCall | TextCall, keepOpen: boolean, text?: string): void;
  filter(name: string, text: string): void;
}

type Props = { entries: readonly MenuEntry[]; runner: EntryRunner };

type Modifiers = { metaKey: boolean; ctrlKey: boolean };

const keeps = (keepOpen: KeepOpen | undefined, event: Modifiers) =>
  keepOpen === "always" || (keepOpen === "withCommand" && (event.metaKey || event.ctrlKey));

export function MenuEntries({ entries, runner }: Props) {
  return (
    <>
      {entries.map((entry, index) => {
        const key = `${index}:${"label" in entry ? entry.label : entry.kind}`;
        switch (entry.kind) {
          case "separator":
            return <div key={key} className={MENU_SEPARATOR} />;
          case "note":
            return (
              <div key={key} className="context-menu-note">
                {entry.label}
              </div>
            );
          case "item":
            return <Item key={key} entry={entry} runner={runner} />;
          case "submenu":
            return <Submenu key={key} entry={entry} runner={runner} />;
          case "swatches":
            return <Swatches key={key} entry={entry} runner={runner} />;
          case "field":
            return entry.timePreview ? <AlarmTimeField key={key} entry={{ ...entry, timePreview: entry.timePreview }} runner={runner} /> : <Field key={key} entry={entry} runner={runner} />;
          case "calendar":
            return <AlarmCalendar key={key} entry={entry} runner={runner} />;
          case "dateTime":
            return <SnoozeDateTime key={key} entry={entry} runner={runner} />;
          case "filter":
            return <Filter key={key} entry={entry} runner={runner} />;
        }
      })}
    </>
  );
}

function Item({ entry, runner }: { entry: ItemEntry; runner: EntryRunner }) {
  const checkable = entry.checked !== undefined;
  return (
    <button
      type="button"
      className={[MENU_ITEM, entry.disabled ? "disabled" : ""].filter(Boolean).join(" ")}
      role={checkable ? "menuitemcheckbox" : "menuitem"}
      aria-checked={checkable ? entry.checked : undefined}
      title={entry.title}
      disabled={entry.disabled}
      onClick={(event) => runner.choose(entry.call, keeps(entry.keepOpen, event))}
      onKeyDown={(event) => {
        // The menu's own Enter plays a bare click; a held Command must still keep the menu open.
        if ((event.key !== "Enter" && event.key !== " ") || !keeps(entry.keepOpen, event)) return;
        event.preventDefault();
        event.stopPropagation();
        runner.choose(entry.call, true);
      }}
    >
      <span className="context-menu-check" aria-hidden="true">
        {entry.checked ? "✓" : ""}
      </span>
      <span className="context-menu-label">{entry.label}</span>
      {entry.hint !== undefined && <span className="context-menu-hint">{entry.hint}</span>}
    </button>
  );
}

/** Opens on hover or click; a keyboard click also moves focus into it. */
function Submenu({ entry, runner }: { entry: SubmenuEntry; runner: EntryRunner }) {
  const [open, setOpen] = useState(false);
  const [focusFirst, setFocusFirst] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (!open || !ref.current) return;
    placeSubmenu(ref.current);
    if (focusFirst) {
      ref.current.querySelector<HTMLElement>(`.${MENU_ITEM}:not([disabled])`)?.focus();
      setFocusFirst(false);
    }
  }, [open, focusFirst]);
  return (
    <div className={SUBMENU_WRAPPER} onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      <button
        type="button"
        className={`${MENU_ITEM} ${SUBMENU_OPENER}`}
        onClick={(event) => {
          setOpen(true);
          if (event.detail === 0) setFocusFirst(true);
        }}
      >
        <span className="context-menu-check" aria-hidden="true" />
        <span className="context-menu-label">{entry.label}</span>
        {entry.hint !== undefined && <span className="context-menu-hint">{entry.hint}</span>}
        <span className="context-menu-arrow" aria-hidden="true">
          ›
        </span>
      </button>
      {open && (
        <div ref={ref} className={`${SUBMENU} context-menu`} aria-label={entry.label}>
          <MenuEntries entries={entry.entries} runner={runner} />
        </div>
      )}
    </div>
  );
}

function Swatches({ entry, runner }: { entry: SwatchesEntry; runner: EntryRunner }) {
  return (
    <div className="context-menu-swatches" role="group" aria-label={entry.label}>
      {entry.swatches.map((swatch) => (
        <button
          key={swatch.label}
          type="button"
          className={`${MENU_ITEM} context-menu-swatch${swatch.color === null ? " context-menu-swatch--none" : ""}`}
          role="menuitemradio"
          aria-checked={swatch.current}
          aria-label={swatch.label}
          title={swatch.label}
          style={swatch.color === null ? undefined : { background: swatch.color }}
          onClick={() => runner.choose(swatch.call, false)}
        />
      ))}
      {entry.custom && (
        <input
          type="color"
          className="context-menu-color"
          aria-label={entry.custom.label}
          title={entry.custom.label}
          defaultValue={entry.custom.value}
          onChange={(event) => runner.choose(entry.custom!.submit, true, event.target.value)}
        />
      )}
    </div>
  );
}

/** Sends the trimmed text on Enter; an empty field does nothing. */
function Field({ entry, runner }: { entry: FieldEntry; runner: EntryRunner }) {
  const [text, setText] = useState("");
  return (
    <input
      className="context-menu-field"
      aria-label={entry.label}
      placeholder={entry.placeholder}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
        event.preventDefault();
        const name = text.trim();
        if (name !== "") runner.choose(entry.submit, false, name);
      }}
    />
  );
}

function Filter({ entry, runner }: { entry: FilterEntry; runner: EntryRunner }) {
  return (
    <input
      className="context-menu-field"
      aria-label={entry.label}
      placeholder={entry.placeholder}
      value={entry.value}
      onChange={(event) => runner.filter(entry.name, event.target.value)}
    />
  );
}
