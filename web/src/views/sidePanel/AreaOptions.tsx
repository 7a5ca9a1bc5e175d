// The options popover of one area: its own switches, the layout choices and the trash rows.
import { useState, type ReactNode, type RefObject } from "react";
import type { Section } from "../../model/documents";
import { PalettePicker, Popover } from "../../ui";
import type { PaletteId } from "../../model/theme/palettes";
import { LIST_TITLES, PANEL_AREAS, trashRowLabel, type PanelArea, type TimestampMode } from "../../model/sidebar";
import { TIMESTAMP_KEYS, type SidePanelSettings } from "./settings";

const VIEWS = [
  ["file", "File"],
  ["folder", "Folder"],
  ["project", "Project"],
] as const;
const TITLES = { notes: "Notes options", tasks: "Task options", resources: "Resource options" } as const;

export interface SectionActions {
  enable: (on: boolean) => void;
  add: (name: string) => void;
  rename: (id: string, name: string) => void;
  remove: (id: string) => void;
}

function SectionOptions({ area, sections, on, actions, children }: { area: PanelArea; sections: readonly Section[]; on: boolean; actions: SectionActions; children?: ReactNode }) {
  const [draft, setDraft] = useState("");
  return (
    <>
      <Check label="Enable sections" checked={on} onChange={actions.enable} />
      {on && (
        <div className="side-panel-option-nested side-panel-sections">
          {children}
          <ul className="side-panel-section-list">
            {sections.map((section) => (
              <li key={section.id}>
                {area === "tasks" ? <RenamableName key={section.name} name={section.name} onRename={(name) => actions.rename(section.id, name)} /> : <span>{section.name}</span>}
                <button type="button" aria-label={`Delete section ${section.name}`} title="Delete section" onClick={() => actions.remove(section.id)}>
                  ×
                </button>
              </li>
            ))}
          </ul>
          <input
            aria-label="New section"
            placeholder="New section..."
            value={draft}
            onChange={(event) => setDraft(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter" || draft.trim() === "") return;
              event.preventDefault();
              actions.add(draft);
              setDraft("");
            }}
          />
        </div>
      )}
    </>
  );
}

/** Enter confirms, Escape restores; an empty or unchanged name is not saved. */
function RenamableName({ name, onRename }: { name: string; onRename: (name: string) => void }) {
  const [value, setValue] = useState(name);
  const commit = () => {
    if (value.trim() !== "" && value.trim() !== name) onRename(value);
    else setValue(name);
  };
  return (
    <input
      title="Rename section"
      aria-label="Rename section"
      value={value}
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          commit();
        } else if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          setValue(name);
        }
      }}
      onBlur={commit}
    />
  );
}

export interface AreaOptionsProps {
  area: PanelArea;
  path: string | null;
  settings: SidePanelSettings;
  onSettingsChange: (patch: Partial<SidePanelSettings>) => void;
  viewNotice?: string;
  onViewChange: (view: SidePanelSettings["rightPanelView"]) => void;
  deletedCount: number;
  liveCount: number;
  onOpenTrash: () => void;
  onEmptyAll: () => void;
  onClose: () => void;
  anchorRef: RefObject<HTMLElement | null>;
  sections: readonly Section[];
  sectionsOn: boolean;
  onSections: SectionActions;
  /** With all areas in one column, one popover serves them all and picks the area here. */
  pickArea?: (area: PanelArea) => void;
}

function Check({ label, title, checked, onChange }: { label: string; title?: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="side-panel-option" title={title}>
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      {label}
    </label>
  );
}

/** A palette and its colour strength, shown while multicolour is on. */
function PaletteChoice({ owner, palette, intensity, onPalette, onIntensity }: { owner: string; palette: string; intensity: number; onPalette: (id: PaletteId) => void; onIntensity: (value: number) => void }) {
  return (
    <div className="side-panel-option-nested">
      <div className="side-panel-option">
        Palette
        <PalettePicker owner={owner} value={palette as PaletteId} onChange={onPalette} />
      </div>
      <label className="side-panel-option" title="Adjust color strength without transparency">
        Vibrancy
        <span className="side-panel-range">
          <span aria-hidden>Soft</span>
          <input type="range" min={0} max={100} step={5} value={intensity} onChange={(event) => onIntensity(Number(event.target.value))} />
          <span aria-hidden>Bold</span>
        </span>
        <output>{`${intensity}%`}</output>
      </label>
    </div>
  );
}

function TimestampChoice({ mode, onChange }: { mode: TimestampMode; onChange: (mode: TimestampMode) => void }) {
  return (
    <>
      <Check label="Show date & time" checked={mode !== "off"} onChange={(on) => onChange(on ? "always" : "off")} />
      {mode !== "off" && (
        <div className="side-panel-option-nested">
          <Check label="Only on hover" checked={mode === "hover"} onChange={(on) => onChange(on ? "hover" : "always")} />
        </div>
      )}
    </>
  );
}

export function AreaOptions({ area, path, settings, onSettingsChange: set, viewNotice, onViewChange, deletedCount, liveCount, onOpenTrash, onEmptyAll, onClose, anchorRef, pickArea, sections, sectionsOn, onSections }: AreaOptionsProps) {
  const forThisFile = path !== null && settings.oneColumnFiles.includes(path);
  const timestamps = <TimestampChoice mode={settings[TIMESTAMP_KEYS[area]]} onChange={(mode) => set({ [TIMESTAMP_KEYS[area]]: mode })} />;
  return (
    <Popover className="side-panel-options" role="dialog" aria-label={TITLES[area]} onClose={onClose} anchorRef={anchorRef}>
      {pickArea && (
        <div className="side-panel-options-for" role="group" aria-label="Options for">
          {PANEL_AREAS.map((name) => (
            <button key={name} type="button" aria-pressed={name === area} onClick={() => pickArea(name)}>
              {LIST_TITLES[name]}
            </button>
          ))}
        </div>
      )}
      <h3 className="side-panel-options-title">{TITLES[area]}</h3>
      <div className="side-panel-options-view" role="group" aria-label="View" title="Show notes, tasks and resources of this file, its Folder, or its Project">
        <span>View</span>
        {VIEWS.map(([view, label]) => (
          <button key={view} type="button" aria-pressed={settings.rightPanelView === view} onClick={() => onViewChange(view)}>
            {label}
          </button>
        ))}
      </div>
      {settings.rightPanelView !== "file" && viewNotice && <p className="side-panel-options-notice">{`${viewNotice}: showing this file`}</p>}
      {area === "notes" && (
        <Check
          label="Multicolor"
          title="Give each new note an unused color, then cycle through the palette when all colors are in use."
          checked={settings.noteMulticolorEnabled}
          onChange={(noteMulticolorEnabled) => set({ noteMulticolorEnabled })}
        />
      )}
      {area === "notes" && settings.noteMulticolorEnabled && (
        <PaletteChoice
          owner="Notes"
          palette={settings.notePalette}
          intensity={settings.noteColorIntensity}
          onPalette={(notePalette) => set({ notePalette })}
          onIntensity={(noteColorIntensity) => set({ noteColorIntensity })}
        />
      )}
      {area === "tasks" && (
        <>
          <Check label="Hide done" checked={settings.hideCompleted} onChange={(hideCompleted) => set({ hideCompleted })} />
          <Check label="Full view" checked={settings.taskViewMode === "full"} onChange={(on) => set({ taskViewMode: on ? "full" : "compact" })} />
          <Check label="Newest first" checked={settings.taskOrder === "newest"} onChange={(on) => set({ taskOrder: on ? "newest" : "oldest" })} />
          <Check label="Pinned tasks at bottom" checked={settings.pinnedTasksAtBottom} onChange={(pinnedTasksAtBottom) => set({ pinnedTasksAtBottom })} />
        </>
      )}
      {area === "resources" && (
        <>
          <label className="side-panel-option">
            Dropped resources
            <select value={settings.resourceDropDefault} onChange={(event) => set({ resourceDropDefault: event.target.value as SidePanelSettings["resourceDropDefault"] })}>
              <option value="ask">Ask every time</option>
              <option value="connect">Connect to original</option>
              <option value="copy">Copy to document folder</option>
              <option value="move">Move to document folder</option>
            </select>
          </label>
          <label className="side-panel-option">
            Click a resource
            <select value={settings.resourceClickAction} onChange={(event) => set({ resourceClickAction: event.target.value as "open" | "select" })}>
              <option value="open">Open it</option>
              <option value="select">Select it (double-click opens)</option>
            </select>
          </label>
          <Check
            label="Hide Canvas images"
            title="Hide generated and imported Canvas artwork from Resources. Images remain available in Canvas."
            checked={settings.hideCanvasImages}
            onChange={(hideCanvasImages) => set({ hideCanvasImages })}
          />
          <Check
            label="Order by resource type"
            title="Links → Files → Apps. Dragging reorders within a type and moves between sections and groups. Turn off to restore manual order."
            checked={settings.resourceOrderByType}
            onChange={(resourceOrderByType) => set({ resourceOrderByType })}
          />
          <Check label="Hide connected notes" checked={settings.hideLinkedNotes} onChange={(hideLinkedNotes) => set({ hideLinkedNotes })} />
        </>
      )}
      {area === "resources" && timestamps}
      <SectionOptions area={area} sections={sections} on={sectionsOn} actions={onSections}>
        {area === "tasks" && (
          <>
            <Check
              label="Multicolor sections"
              title="Give every task section a different color from the selected palette."
              checked={settings.taskMulticolorEnabled}
              onChange={(taskMulticolorEnabled) => set({ taskMulticolorEnabled })}
            />
            {settings.taskMulticolorEnabled && (
              <PaletteChoice
                owner="Task sections"
                palette={settings.taskPalette}
                intensity={settings.taskColorIntensity}
                onPalette={(taskPalette) => set({ taskPalette })}
                onIntensity={(taskColorIntensity) => set({ taskColorIntensity })}
              />
            )}
          </>
        )}
      </SectionOptions>
      {area !== "resources" && timestamps}
      <Check label="Tabbed mode" checked={settings.rightPanelTabbed} onChange={(rightPanelTabbed) => set({ rightPanelTabbed })} />
      <Check
        label="No section at bottom"
        title="Show items without a section below the sections"
        checked={settings.unsectionedAtBottom}
        onChange={(unsectionedAtBottom) => set({ unsectionedAtBottom })}
      />
      <Check label="Compact" title="Show every note, task and resource on one line" checked={settings.rightPanelCondensed} onChange={(rightPanelCondensed) => set({ rightPanelCondensed })} />
      <label className="side-panel-option" title="Show notes, tasks and resources stacked in one column">
        One column
        <select value={settings.rightPanelOneColumn} onChange={(event) => set({ rightPanelOneColumn: event.target.value as SidePanelSettings["rightPanelOneColumn"] })}>
          <option value="off">Off</option>
          <option value="all">All files</option>
          <option value="selected">Selected files</option>
        </select>
      </label>
      {settings.rightPanelOneColumn === "selected" && path !== null && (
        <Check
          label="Use for this file"
          checked={forThisFile}
          onChange={(on) => set({ oneColumnFiles: on ? [...settings.oneColumnFiles, path] : settings.oneColumnFiles.filter((file) => file !== path) })}
        />
      )}
      <div className="side-panel-trash-rows">
        <button type="button" onClick={onOpenTrash}>
          {trashRowLabel(deletedCount)}
        </button>
        <button type="button" disabled={liveCount === 0} onClick={onEmptyAll}>
          Empty all…
        </button>
      </div>
    </Popover>
  );
}
