import { Settings2 } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import type { EditorProjectSettings, PanelView } from "../../model/appState/types";
import { Popover } from "../../ui";
import type { EditorSettingKey } from "./editorSettings";
import type { Statistic } from "./textStats";

export type EditorSettingsButtonProps = {
  values: EditorProjectSettings;
  onChange: <K extends EditorSettingKey>(key: K, value: EditorProjectSettings[K]) => void;
  /** The one selected Project, with whether it keeps its own settings. */
  project: { name: string; ownCopy: boolean } | null;
  onChooseScope: (scope: "all" | "project") => void;
  /** Pages of the current document; null without one. */
  pages: boolean | null;
  onPagesChange: (on: boolean) => void;
  focusMode: boolean;
  onFocusModeChange: (on: boolean) => void;
  statistic: Statistic;
  onStatisticChange: (statistic: Statistic) => void;
};

const VIEWS: readonly [PanelView, string][] = [
  ["file", "File"],
  ["folder", "Folder"],
  ["project", "Project"],
];
const STATISTICS: readonly [Statistic, string][] = [
  ["words", "Word count"],
  ["characters", "Character count"],
  ["minutes", "Minutes to read"],
];
type FlagKey = "showEmpty" | "showOutline" | "canvasMode" | "rawMode" | "markdownColors" | "headingMarks";
// Pages and focus mode sit between these in the menu.
const FLAGS_BEFORE_PAGES: readonly [FlagKey, string][] = [
  ["showEmpty", "Show empty files"],
  ["showOutline", "Show outline"],
];
const FLAGS_AFTER_FOCUS: readonly [FlagKey, string][] = [
  ["rawMode", "Raw markdown"],
  ["markdownColors", "Markdown colors"],
  ["headingMarks", "Heading marks"],
];

function Choice({ label, title, checked, onSelect }: { label: string; title?: string; checked: boolean; onSelect: () => void }) {
  return (
    <button type="button" role="menuitemradio" aria-checked={checked} className={`editor-settings-choice${checked ? " editor-settings-choice--checked" : ""}`} title={title} onClick={onSelect}>
      {label}
    </button>
  );
}

function Toggle({ label, checked, onChange }: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="editor-settings-toggle">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      {label}
    </label>
  );
}

function Group({ label, title, children }: { label: string; title?: string; children: ReactNode }) {
  return (
    <div className="editor-settings-group" role="group" aria-label={label} title={title}>
      <div className="editor-settings-group__label">{label}</div>
      {children}
    </div>
  );
}

/** The "Editor settings" button and its popover. */
export function EditorSettingsButton(props: EditorSettingsButtonProps) {
  const [open, setOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const { values, onChange } = props;
  return (
    <div className="editor-settings">
      <button ref={buttonRef} type="button" className="editor-settings-btn" aria-label="Editor settings" title="Editor settings" aria-expanded={open} onClick={() => setOpen(!open)}>
        <Settings2 size={16} aria-hidden />
      </button>
      {open && (
        <Popover className="editor-settings-popover" role="dialog" aria-label="Editor settings" anchorRef={buttonRef} onClose={() => setOpen(false)}>
          {props.project && (
            <Group label="Settings for" title="Which Projects the settings in this menu apply to">
              <Choice label="All Projects" title="Shared by every Project without its own settings" checked={!props.project.ownCopy} onSelect={() => props.onChooseScope("all")} />
              <Choice label={props.project.name} title={`Only ${props.project.name}: starts from the current settings`} checked={props.project.ownCopy} onSelect={() => props.onChooseScope("project")} />
            </Group>
          )}
          <Group label="View">
            {VIEWS.map(([view, label]) => (
              <Choice key={view} label={label} checked={values.view === view} onSelect={() => onChange("view", view)} />
            ))}
          </Group>
          {FLAGS_BEFORE_PAGES.map(([key, label]) => (
            <Toggle key={key} label={label} checked={values[key]} onChange={(on) => onChange(key, on)} />
          ))}
          {props.pages !== null && <Toggle label="Pages" checked={props.pages} onChange={props.onPagesChange} />}
          <Toggle label="Canvas mode" checked={values.canvasMode} onChange={(on) => onChange("canvasMode", on)} />
          <Toggle label="Focus mode" checked={props.focusMode} onChange={props.onFocusModeChange} />
          {FLAGS_AFTER_FOCUS.map(([key, label]) => (
            <Toggle key={key} label={label} checked={values[key]} onChange={(on) => onChange(key, on)} />
          ))}
          <Group label="Stats">
            {STATISTICS.map(([statistic, label]) => (
              <Choice key={statistic} label={label} checked={props.statistic === statistic} onSelect={() => props.onStatisticChange(statistic)} />
            ))}
          </Group>
        </Popover>
      )}
    </div>
  );
}
