// The Folders list's settings (gear "Folders settings"): where each sidebar
// section shows for the current tab, then ON/OFF switches.
import { useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { SidebarSectionName } from "../../model/appState";
import { ALL_SCOPE, insertDropped, SECTION_ORDER, sectionOrder } from "../../model/sidebarLists";
import { Popover, slotAt, startPointerDrag } from "../../ui";
import { folderSwitches, movedSection, SIDEBAR_SWITCHES, withSectionFlags, type SwitchRow } from "./foldersSettingsRows";
import { sectionFlags, sectionScopeKey } from "./sidebarData";

type Settings = Readonly<Record<string, unknown>>;

/** Pixels a pressed grip must travel before its row is dragged. */
const GRIP_DRAG_THRESHOLD_PX = 6;

const LABELS: Record<SidebarSectionName, string> = { pinned: "Pinned", favorites: "Favorites", recent: "Recent", next: "Next" };

export interface FoldersSettingsProps {
  settings: Settings;
  /** The current tab: its label names the scope, its Projects key the saved section settings. */
  scope: { label: string; projectIds: readonly string[] };
  onChange(patch: Record<string, unknown>): void;
}

function Switch({ row, settings, onChange }: { row: SwitchRow; settings: Settings; onChange: FoldersSettingsProps["onChange"] }) {
  const on = settings[row.key] === true;
  return (
    <button type="button" role="switch" aria-checked={on} className="sidebar-settings__switch" onClick={() => onChange({ [row.key]: !on })}>
      <span>{row.label}</span>
      <span className="sidebar-settings__state">{on ? "ON" : "OFF"}</span>
    </button>
  );
}

/** Where each sidebar section shows for one tab's scope; also offered per Project in the Projects picker. */
export function SectionRows({ settings, scope, onChange }: FoldersSettingsProps) {
  const order = sectionOrder(settings.sidebarSectionOrder);
  const flags = sectionFlags(settings, scope.projectIds);
  const set = (section: SidebarSectionName, change: { enabled?: boolean; atTop?: boolean }) =>
    onChange({
      sidebarSections: withSectionFlags(
        settings.sidebarSections as Parameters<typeof withSectionFlags>[0],
        sectionScopeKey(scope.projectIds),
        flags[section],
        section,
        change,
        ALL_SCOPE,
      ),
    });
  const move = (section: SidebarSectionName, step: -1 | 1) => onChange({ sidebarSectionOrder: movedSection(order, section, step) });
  const rows = useRef<HTMLDivElement>(null);
  // A grip dragged and released puts its row before the first row whose middle lies below the pointer.
  const onGripPress = (event: ReactPointerEvent, section: SidebarSectionName, label: string) => {
    if (event.button !== 0) return;
    startPointerDrag(event, {
      threshold: GRIP_DRAG_THRESHOLD_PX,
      label,
      onMove: () => undefined,
      onDrop: (point) => {
        const slot = slotAt([...(rows.current?.querySelectorAll("[data-section]") ?? [])], point.y);
        const moved = insertDropped(order, [section], slot);
        if (moved.some((id, index) => id !== order[index])) onChange({ sidebarSectionOrder: moved });
      },
      onEnd: () => undefined,
    });
  };
  const onGripKey = (event: KeyboardEvent, section: SidebarSectionName) => {
    if (!event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    move(section, event.key === "ArrowUp" ? -1 : 1);
  };
  return (
    <div ref={rows} className="sidebar-settings__sections">
      {order.filter((id) => SECTION_ORDER.includes(id)).map((section) => {
        const label = LABELS[section];
        const { enabled, atTop } = flags[section];
        return (
          <div key={section} className="sidebar-settings__section" data-section={section}>
            <button type="button" className="sidebar-settings__grip" aria-label={`Reorder ${label} (Alt+Up/Down)`} title="Drag to reorder" onKeyDown={(event) => onGripKey(event, section)} onPointerDown={(event) => onGripPress(event, section, label)}>
              ⋮⋮
            </button>
            <label>
              <input type="checkbox" checked={enabled} onChange={() => set(section, { enabled: !enabled })} />
              {`Show ${label} in ${scope.label}`}
            </label>
            <span className="sidebar-settings__segments" role="group" aria-label={`${label} position`}>
              <button type="button" aria-pressed={atTop} disabled={!enabled} onClick={() => set(section, { atTop: true })}>Top</button>
              <button type="button" aria-pressed={!atTop} disabled={!enabled} onClick={() => set(section, { atTop: false })}>Bottom</button>
            </span>
          </div>
        );
      })}
    </div>
  );
}

export function FoldersSettings(props: FoldersSettingsProps) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const { settings, onChange } = props;
  return (
    <div className="sidebar-settings">
      <button ref={anchor} type="button" className="sidebar-settings__gear" aria-label="Folders settings" title="Folders settings" aria-expanded={open} onClick={() => setOpen((on) => !on)}>
        ⚙
      </button>
      {open ? (
        <Popover anchorRef={anchor} onClose={() => setOpen(false)} className="sidebar-settings__popover" role="dialog" aria-label="Folders settings">
          <SectionRows {...props} />
          {folderSwitches(settings.groupColorsEnabled !== false).map((row) => (
            <Switch key={row.key} row={row} settings={settings} onChange={onChange} />
          ))}
          {SIDEBAR_SWITCHES.map((entry) =>
            "heading" in entry ? (
              <div key={entry.heading} className="sidebar-settings__group" role="group" aria-label={entry.heading}>
                <div className="sidebar-settings__heading">{entry.heading}</div>
                {entry.rows.map((row) => (
                  <Switch key={row.key} row={row} settings={settings} onChange={onChange} />
                ))}
              </div>
            ) : (
              <Switch key={entry.key} row={entry} settings={settings} onChange={onChange} />
            ),
          )}
        </Popover>
      ) : null}
    </div>
  );
}
