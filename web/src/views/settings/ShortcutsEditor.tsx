// The Shortcuts tab: every configurable action with its combinations as
// chips to record, add, remove and reset, then the fixed shortcuts for reference.
import { useEffect, useRef, useState } from "react";
import { MenuItem, useMenuKeyboard } from "../../ui";
import {
  currentBindings,
  displayCombination,
  MAX_BINDINGS_PER_ACTION,
  QUICK_SEARCH_PRESETS,
  refusalOf,
  shortcutAction,
  shortcutBindings,
  SHORTCUT_ACTIONS,
  replacingConflict,
  withBindings,
  withCombination,
  withoutOverride,
  withoutSlot,
  type CustomBindings,
  type ShortcutAction,
} from "../../stores/shortcuts";
import { actionSections, globalNote, isOverridden, referenceSections, resetTitle, type QuickSearchStatus } from "./shortcutRows";
import type { SettingsServices } from "./services";
import { useRecording, type RecordingTarget } from "./useRecording";

interface Conflict {
  actionId: string;
  slot: number;
  combination: string;
  otherId: string;
}

export interface ShortcutsEditorProps {
  overrides: Readonly<CustomBindings>;
  onChange(overrides: CustomBindings): void;
  services: Pick<SettingsServices, "setRecording" | "onMenuShortcutRecorded">;
  quickSearch?: QuickSearchStatus | null;
  requestAccess?(): void;
}

const CHIP_TITLE = "Click, then press the new shortcut. Backspace removes it, Esc cancels";

export function ShortcutsEditor({ overrides, onChange, services, quickSearch = null, requestAccess }: ShortcutsEditorProps) {
  const [filter, setFilter] = useState("");
  const [rowError, setRowError] = useState<{ actionId: string; message: string } | null>(null);
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const [presetsFor, setPresetsFor] = useState<string | null>(null);
  const latest = useRef(overrides);
  latest.current = overrides;

  /** The conflict check, then the slot; a conflict opens the prompt instead. */
  const place = (target: RecordingTarget, combination: string, store: (map: CustomBindings) => CustomBindings): "end" => {
    const other = shortcutBindings.conflictingAction(target.actionId, combination, latest.current);
    if (other) setConflict({ ...target, combination, otherId: other.id });
    else onChange(store(latest.current));
    return "end";
  };

  const recording = useRecording(services, {
    onCombination(target, combination) {
      const refusal = refusalOf(combination);
      if (refusal) {
        setRowError({ actionId: target.actionId, message: refusal });
        return "continue";
      }
      setRowError(null);
      return place(target, combination, (map) => withCombination(map, target.actionId, target.slot, combination));
    },
    onRemove(target) {
      onChange(withoutSlot(latest.current, target.actionId, target.slot));
    },
  });

  const startRecording = (target: RecordingTarget) => {
    setRowError(null);
    setConflict(null);
    recording.start(target);
  };
  // Ending a recording clears the row's message.
  useEffect(() => {
    if (recording.target === null) setRowError(null);
  }, [recording.target]);

  const anyOverride = SHORTCUT_ACTIONS.some((action) => isOverridden(overrides, action));
  return (
    <div className="shortcuts-editor">
      <div className="shortcuts-toolbar">
        <input type="search" aria-label="Filter shortcuts" placeholder="Filter shortcuts" value={filter} onChange={(event) => setFilter(event.target.value)} />
        <button type="button" className="dialog-button" disabled={!anyOverride} onClick={() => onChange({})}>
          Reset all shortcuts
        </button>
      </div>
      {actionSections(overrides, filter).map(({ section, actions }) => (
        <section key={section} className="shortcuts-section" aria-label={section}>
          <h3 className="settings-section-title">{section}</h3>
          {actions.map((action) => (
            <ActionRow
              key={action.id}
              action={action}
              combos={currentBindings(overrides, action.id)}
              overridden={isOverridden(overrides, action)}
              error={rowError?.actionId === action.id ? rowError.message : null}
              recordingSlot={recording.target?.actionId === action.id ? recording.target.slot : null}
              chipRef={recording.chip}
              quickSearch={quickSearch}
              onRecord={(slot) => startRecording({ actionId: action.id, slot })}
              onReset={() => onChange(withoutOverride(overrides, action.id))}
              onGrantAccess={requestAccess}
              presetsOpen={presetsFor === action.id}
              onPresets={(open) => setPresetsFor(open ? action.id : null)}
              onPreset={(combo) => {
                setPresetsFor(null);
                place({ actionId: action.id, slot: 0 }, combo, (map) => withBindings(map, action.id, [combo]));
              }}
              conflict={conflict?.actionId === action.id ? conflict : null}
              onReplace={() => {
                if (!conflict) return;
                onChange(replacingConflict(latest.current, conflict));
                setConflict(null);
              }}
              onCancelConflict={() => setConflict(null)}
            />
          ))}
        </section>
      ))}
      {referenceSections(filter).map(({ title, rows }) => (
        <section key={title} className="shortcuts-section" aria-label={title}>
          <h3 className="settings-section-title">{title}</h3>
          {rows.map((row) => (
            <div key={row.label} className="shortcuts-row shortcuts-row--fixed">
              <span className="shortcuts-label">{row.label}</span>
              <span className="shortcuts-keys">{row.keys}</span>
              <span className="shortcuts-lock" title="Can't be changed" aria-label="Can't be changed">
                🔒
              </span>
            </div>
          ))}
        </section>
      ))}
    </div>
  );
}

interface ActionRowProps {
  action: ShortcutAction;
  combos: string[];
  overridden: boolean;
  error: string | null;
  recordingSlot: number | null;
  chipRef: React.MutableRefObject<HTMLElement | null>;
  quickSearch: QuickSearchStatus | null;
  onRecord(slot: number): void;
  onReset(): void;
  onGrantAccess?(): void;
  presetsOpen: boolean;
  onPresets(open: boolean): void;
  onPreset(combo: string): void;
  conflict: Conflict | null;
  onReplace(): void;
  onCancelConflict(): void;
}

function ActionRow(props: ActionRowProps) {
  const { action, combos, recordingSlot } = props;
  const global = action.context === "global";
  const notes = global ? combos.map((combo) => globalNote(combo, props.quickSearch)).filter((note) => note !== null) : [];
  const chip = (slot: number, text: string, label: string) => {
    const recording = recordingSlot === slot;
    return (
      <button
        key={slot}
        type="button"
        className={`shortcut-chip${recording ? " shortcut-chip--recording" : ""}`}
        title={CHIP_TITLE}
        aria-label={`${action.label}: ${label}. Change`}
        aria-pressed={recording}
        ref={recording ? (element) => void (props.chipRef.current = element) : undefined}
        onClick={() => props.onRecord(slot)}
      >
        {recording ? "Press keys…" : text}
      </button>
    );
  };
  return (
    <div className="shortcuts-row" data-action={action.id}>
      <div className="shortcuts-row-text">
        <span className="shortcuts-label">{action.label}</span>
        {props.error ? (
          <span className="settings-error shortcuts-error" role="alert">
            {props.error}
          </span>
        ) : action.description ? (
          <span className="settings-row-description">{action.description}</span>
        ) : null}
        {notes.map((note) => (
          <span key={note.text} className="shortcuts-note">
            {note.text}
            {note.grantAccess && props.onGrantAccess ? (
              <button type="button" className="dialog-button" onClick={props.onGrantAccess}>
                Grant access
              </button>
            ) : null}
          </span>
        ))}
      </div>
      <div className="shortcuts-chips">
        {combos.length === 0 ? chip(0, "None", "None") : combos.map((combo, slot) => chip(slot, displayCombination(combo), displayCombination(combo)))}
        {recordingSlot === combos.length && combos.length > 0 ? chip(combos.length, "", "New") : null}
        {combos.length >= 1 && combos.length < MAX_BINDINGS_PER_ACTION ? (
          <button type="button" className="shortcut-add" title="Add another shortcut" aria-label={`${action.label}: Add another shortcut`} onClick={() => props.onRecord(combos.length)}>
            +
          </button>
        ) : null}
        {global ? (
          <PresetMenu open={props.presetsOpen} onOpen={props.onPresets} onPick={props.onPreset} />
        ) : null}
        <button type="button" className="shortcut-reset" title={resetTitle(action)} aria-label={`${action.label}: ${resetTitle(action)}`} disabled={!props.overridden} onClick={props.onReset}>
          ↺
        </button>
      </div>
      {props.conflict ? <ConflictPrompt conflict={props.conflict} onReplace={props.onReplace} onCancel={props.onCancelConflict} /> : null}
    </div>
  );
}

function ConflictPrompt({ conflict, onReplace, onCancel }: { conflict: Conflict; onReplace(): void; onCancel(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  useEffect(() => {
    ref.current?.querySelector<HTMLButtonElement>("button")?.focus();
    const onPointer = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !ref.current?.contains(event.target)) cancel.current();
    };
    window.addEventListener("pointerdown", onPointer, true);
    return () => window.removeEventListener("pointerdown", onPointer, true);
  }, []);
  const other = shortcutAction(conflict.otherId);
  return (
    <div
      ref={ref}
      className="shortcuts-conflict"
      role="alertdialog"
      aria-label="Shortcut conflict"
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        onCancel();
      }}
    >
      <span>{`${displayCombination(conflict.combination)} is used by ${other?.label ?? conflict.otherId}`}</span>
      <button type="button" className="dialog-button dialog-button--primary" onClick={onReplace}>
        Replace
      </button>
      <button type="button" className="dialog-button" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}

function PresetMenu({ open, onOpen, onPick }: { open: boolean; onOpen(open: boolean): void; onPick(combo: string): void }) {
  const ref = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !ref.current?.contains(event.target)) onOpen(false);
    };
    window.addEventListener("pointerdown", onPointer, true);
    return () => window.removeEventListener("pointerdown", onPointer, true);
  }, [open, onOpen]);
  const onMenuKey = useMenuKeyboard(menu, open, () => onOpen(false));
  return (
    <div ref={ref} className="shortcut-presets">
      <button type="button" className="shortcut-more" title="More choices" aria-haspopup="menu" aria-expanded={open} onClick={() => onOpen(!open)}>
        ⋯
      </button>
      {open ? (
        <div ref={menu} role="menu" aria-label="Shortcut presets" tabIndex={-1} className="dropdown-menu" onKeyDown={onMenuKey}>
          {QUICK_SEARCH_PRESETS.map((preset) => (
            <MenuItem key={preset.combo} onSelect={() => onPick(preset.combo)}>
              {displayCombination(preset.combo)}
              {preset.note ? <span className="settings-muted">{` ${preset.note}`}</span> : null}
            </MenuItem>
          ))}
        </div>
      ) : null}
    </div>
  );
}
