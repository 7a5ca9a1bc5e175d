// The strip of planner modules under (or above) the days: the habit tracker,
// notepads, the calendar summary and the Inbox and Backlog lists.
import { useRef, useState, type ReactNode } from "react";
import type { WeekdayName } from "../../model/appState/types";
import { PLANNER_MODULE_KINDS, type PlannerModuleKind } from "../../model/appState/types";
import { slotAt, startPointerDrag, useDismiss } from "../../ui";
import { addPlannerModule, hidePlannerModule, movePlannerModule, plannerModuleLabel, showPlannerModule, type PlannerModule } from "./plannerModules";
import { moduleHabits, moduleNotepad, type TrackerFile } from "./trackerData";
import { weekdaysFrom } from "./plannerDays";
import { TrayList, TrayPanel, type TrayLists } from "./TrayModule";
import { NotepadSelectionMenu, type NotepadTargets } from "./NotepadSelectionMenu";
import type { NotepadEditorHandle, NotepadEditorProps, TrackerActions } from "./plannerTypes";
import { PLANNER_MODULE_LABELS } from "./plannerModules";
import { EventsModule, type EventsModuleCalendar } from "./EventsModule";
import { Choice, firstDayChoices } from "./PlannerSettingsMenu";

export interface ModuleStripProps {
  modules: readonly PlannerModule[];
  open: boolean;
  onOpenChange(open: boolean): void;
  onModulesChange(modules: PlannerModule[]): void;
  tracker: TrackerFile;
  actions: TrackerActions;
  firstDay: string;
  /** The Tracker's settings change the week's first day. */
  onFirstDayChange(day: string): void;
  calendarEnabled: boolean;
  calendar: EventsModuleCalendar;
  trays: TrayLists;
  /** Where the notepad's selected text can go. */
  notepadTargets: NotepadTargets;
  /** The Markdown editor a notepad is written in. */
  notepadEditor(props: NotepadEditorProps): ReactNode;
  onOpenFile(path: string): void;
}

interface Habit {
  id: string;
  name: string;
  checked: Record<string, boolean>;
}

const habitsOf = (data: TrackerFile, moduleId: string): Habit[] =>
  moduleHabits(data, moduleId).flatMap((habit) => {
    if (typeof habit !== "object" || habit === null) return [];
    const { id, name, checked } = habit as Record<string, unknown>;
    return typeof id === "string" ? [{ id, name: typeof name === "string" ? name : "", checked: (checked && typeof checked === "object" ? checked : {}) as Record<string, boolean> }] : [];
  });

function TrackerSettings({ props }: { props: ModuleStripProps }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], () => setOpen(false), open);
  return (
    <div className="planner-tracker-settings" ref={root}>
      <button type="button" aria-label="Tracker settings" title="Tracker settings" aria-expanded={open} onClick={() => setOpen(!open)}>
        ⚙
      </button>
      {open && (
        <div role="menu" aria-label="Tracker settings" className="planner-menu">
          <Choice label="First Day" value={props.firstDay} options={firstDayChoices(props.firstDay)} onChange={props.onFirstDayChange} />
        </div>
      )}
    </div>
  );
}

function TrackerModule({ module, props }: { module: PlannerModule; props: ModuleStripProps }) {
  const days = weekdaysFrom(props.firstDay);
  const [focusId, setFocusId] = useState<string | null>(null);
  const add = () => setFocusId(props.actions.addHabit(module.id));
  return (
    <>
    <TrackerSettings props={props} />
    <table className="planner-tracker">
      <thead>
        <tr>
          <th>Tracker</th>
          {days.map((day) => (
            <th key={day} title={day}>{day[0]}</th>
          ))}
          <th />
        </tr>
      </thead>
      <tbody>
        {habitsOf(props.tracker, module.id).map((habit) => (
          <tr key={habit.id} data-habit-id={habit.id}>
            <td>
              <input
                className="planner-habit-name"
                placeholder="name..."
                defaultValue={habit.name}
                autoFocus={habit.id === focusId}
                onBlur={(event) => event.target.value !== habit.name && props.actions.renameHabit(module.id, habit.id, event.target.value)}
                onKeyDown={(event) => {
                  if (event.key !== "Enter") return;
                  event.preventDefault();
                  const value = (event.target as HTMLInputElement).value;
                  if (value !== habit.name) props.actions.renameHabit(module.id, habit.id, value);
                  add();
                }}
              />
            </td>
            {days.map((day: WeekdayName) => (
              <td key={day}>
                <input
                  type="checkbox"
                  aria-label={`${habit.name || "Habit"} on ${day}`}
                  checked={habit.checked[day] === true}
                  onChange={() => props.actions.toggleHabitDay(module.id, habit.id, day)}
                />
              </td>
            ))}
            <td>
              <button type="button" aria-label="Remove habit" title="Remove habit" onClick={() => props.actions.removeHabit(module.id, habit.id)}>
                ×
              </button>
            </td>
          </tr>
        ))}
      </tbody>
      <tfoot>
        <tr>
          <td colSpan={days.length + 2}>
            <button type="button" onClick={add}>Add habit</button>
          </td>
        </tr>
      </tfoot>
    </table>
    </>
  );
}

function NotesModule({ module, props }: { module: PlannerModule; props: ModuleStripProps }) {
  const pad = moduleNotepad(props.tracker, module.id);
  const [settings, setSettings] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], () => setSettings(false), settings);
  const pages = module.pagesEnabled === true ? (pad.notepadPages?.length ?? 0) : 0;
  const editor = useRef<NotepadEditorHandle>(null);
  // The selected text is read when the menu opens; a Move takes it out of the editor afterwards.
  const [selection, setSelection] = useState<{ point: { x: number; y: number }; text: string } | null>(null);
  const current = pad.notepadCurrentPage ?? 0;
  return (
    <div className="planner-notepad">
      <div className="planner-notepad-bar" ref={root}>
        <button type="button" aria-label="Notepad settings" title="Notepad settings" aria-expanded={settings} onClick={() => setSettings(!settings)}>
          ⚙
        </button>
        {settings && (
          <div role="menu" aria-label="Notepad settings" className="planner-menu">
            <button type="button" role="menuitemcheckbox" aria-checked={module.pagesEnabled === true} onClick={() => props.actions.setPagesEnabled(module.id, module.pagesEnabled !== true)}>
              {`Pages ${module.pagesEnabled === true ? "ON" : "OFF"}`}
            </button>
          </div>
        )}
        {pages > 1 && <span className="planner-notepad-page">{`${current + 1} / ${pages}`}</span>}
      </div>
      <div className="planner-notepad-page-area">
        {module.pagesEnabled === true && current > 0 && (
          <button type="button" className="planner-notepad-zone planner-notepad-zone--previous" aria-label="Previous page" onClick={() => props.actions.turnPage(module.id, -1)} />
        )}
        <div
          className="planner-notepad-text"
          onContextMenu={(event) => {
            const text = editor.current?.getSelectedText() ?? "";
            if (text === "" || props.notepadTargets.activeFile === null) return;
            event.preventDefault();
            setSelection({ point: { x: event.clientX, y: event.clientY }, text });
          }}
        >
          {props.notepadEditor({ value: pad.notes, onChange: (text) => props.actions.setNotes(module.id, text), placeholder: "Notepad...", ref: editor })}
        </div>
        {module.pagesEnabled === true && (current < pages - 1 || pad.notes.trim() !== "") && (
          <button type="button" className="planner-notepad-zone planner-notepad-zone--next" aria-label="Next page" onClick={() => props.actions.turnPage(module.id, 1)} />
        )}
      </div>
      <button type="button" onClick={() => props.actions.clearNotes(module.id)} disabled={pad.notes === ""}>
        Clear notepad
      </button>
      {selection && (
        <NotepadSelectionMenu
          point={selection.point}
          text={selection.text}
          targets={props.notepadTargets}
          onRemoveSelection={() => editor.current?.deleteSelection()}
          onClose={() => setSelection(null)}
        />
      )}
    </div>
  );
}

function ModuleBody({ module, props, onExpandTrays }: { module: PlannerModule; props: ModuleStripProps; onExpandTrays(): void }) {
  switch (module.kind) {
    case "tracker":
      return <TrackerModule module={module} props={props} />;
    case "notes":
      return <NotesModule module={module} props={props} />;
    case "events":
      return <EventsModule module={module} calendar={props.calendar} modules={props.modules} onModulesChange={props.onModulesChange} />;
    case "inbox":
      return <TrayList tray="Inbox" lists={props.trays} onOpenFile={props.onOpenFile} onExpand={onExpandTrays} />;
    case "backlog":
      return <TrayList tray="Backlog" lists={props.trays} onOpenFile={props.onOpenFile} onExpand={onExpandTrays} />;
  }
}

// A module's grip becomes a drag after this many pixels.
export const MODULE_DRAG_PX = 4;

function ManageModules({ props, open, setOpen }: { props: ModuleStripProps; open: boolean; setOpen(open: boolean): void }) {
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const startReorder = (press: { clientX: number; clientY: number; button: number }, module: PlannerModule, label: string) => {
    if (press.button !== 0) return;
    startPointerDrag(press, {
      threshold: MODULE_DRAG_PX,
      label,
      onMove: () => undefined,
      onDrop: (point) => {
        const rows = [...(list.current?.querySelectorAll<HTMLElement>("[data-module-row]") ?? [])];
        const before = rows[slotAt(rows, point.y)]?.dataset.moduleRow ?? null;
        props.onModulesChange(movePlannerModule(props.modules, module.id, before));
      },
      onEnd: () => undefined,
    });
  };
  useDismiss([root], () => setOpen(false), open);
  const shown = props.modules.filter((m) => !m.hidden);
  const hidden = props.modules.filter((m) => m.hidden);
  const label = (m: PlannerModule) => plannerModuleLabel(props.modules as PlannerModule[], m.id);
  return (
    <div className="planner-manage-modules" ref={root}>
      <button type="button" aria-label="Manage modules" title="Manage modules" aria-expanded={open} onClick={() => setOpen(!open)}>
        ☰
      </button>
      {open && (
        <div role="menu" aria-label="Manage modules" className="planner-menu">
          <div className="planner-menu-label">Modules</div>
          <div ref={list}>
          {shown.map((m) => (
            <div key={m.id} className="planner-menu-row" data-module-row={m.id}>
              <span
                className="planner-module-grip"
                role="button"
                aria-label="Drag to reorder"
                title="Drag to reorder"
                onPointerDown={(event) => startReorder(event, m, label(m))}
              >
                ⋮⋮
              </span>
              <span>{label(m)}</span>
              {m.kind === "events" && !props.calendarEnabled && <span className="planner-menu-note">Calendar off</span>}
              <button type="button" aria-label="Hide module (its content is kept)" title="Hide module (its content is kept)" onClick={() => props.onModulesChange(hidePlannerModule(props.modules, m.id))}>
                −
              </button>
            </div>
          ))}
          </div>
          {hidden.length > 0 && <div className="planner-menu-label">Hidden</div>}
          {hidden.map((m) => (
            <div key={m.id} className="planner-menu-row">
              <span>{label(m)}</span>
              <button type="button" aria-label="Show module again" title="Show module again" onClick={() => props.onModulesChange(showPlannerModule(props.modules, m.id))}>
                +
              </button>
            </div>
          ))}
          <div className="planner-menu-label">Add</div>
          {PLANNER_MODULE_KINDS.map((kind: PlannerModuleKind) => (
            <button key={kind} type="button" role="menuitem" onClick={() => props.onModulesChange(addPlannerModule(props.modules, kind))}>
              {PLANNER_MODULE_LABELS[kind]}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function ModuleStrip(props: ModuleStripProps) {
  const [traysExpanded, setTraysExpanded] = useState(false);
  const [managing, setManaging] = useState(false);
  if (!props.open) {
    return (
      <button type="button" className="planner-module-bar" onClick={() => props.onOpenChange(true)}>
        Open Tracker
      </button>
    );
  }
  const shown = props.modules.filter((m) => !m.hidden && (m.kind !== "events" || props.calendarEnabled));
  return (
    <div className="planner-modules">
      <div className="planner-modules-list">
        {shown.length === 0 ? (
          <p className="planner-modules-empty">
            No modules shown.{" "}
            <button type="button" className="planner-modules-add" onClick={() => setManaging(true)}>
              Add a module
            </button>
          </p>
        ) : (
          shown.map((m) => (
            <section key={m.id} className={`planner-module planner-module--${m.kind}`} data-module-id={m.id}>
              <ModuleBody module={m} props={props} onExpandTrays={() => setTraysExpanded(true)} />
            </section>
          ))
        )}
      </div>
      <div className="planner-modules-actions">
        <ManageModules props={props} open={managing} setOpen={setManaging} />
        <button type="button" aria-label="Close Tracker" title="Close Tracker" onClick={() => props.onOpenChange(false)}>
          ×
        </button>
      </div>
      {traysExpanded && <TrayPanel lists={props.trays} onOpenFile={props.onOpenFile} onClose={() => setTraysExpanded(false)} />}
    </div>
  );
}
