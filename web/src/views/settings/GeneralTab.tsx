// The General tab: updates, AI control, then the plain settings by section.
import { useEffect, useState } from "react";
import { AiControlSection } from "./AiControlSection";
import { BubbleSwitch } from "./BubbleSwitch";
import { Row, Section, SelectRow, SwitchRow } from "./controls";
import { homeFolderLabel, GENERAL_SECTIONS, switchPatch, switchValue, type SettingRow } from "./generalSettings";
import type { SettingsServices } from "./services";
import { ResourcesSection } from "./ResourcesSection";
import { UpdatesSection } from "./UpdatesSection";

export interface SettingsValues {
  settings: Readonly<Record<string, unknown>>;
  onChange(patch: Record<string, unknown>): void;
}

export function SettingRowView({ row, settings, onChange }: SettingsValues & { row: SettingRow }) {
  const value = settings[row.key];
  if (row.kind === "switch") return <SwitchRow label={row.label} description={row.description} checked={switchValue(row, value)} onChange={(next) => onChange(switchPatch(row, next))} />;
  if (row.kind === "select") {
    const known = row.options.some((option) => option.value === value);
    return (
      <SelectRow
        label={row.label}
        description={row.description}
        value={known ? (value as string | number) : row.fallback}
        options={row.options}
        onChange={(next) => onChange({ [row.key]: next })}
      />
    );
  }
  return (
    <Row label={row.label}>
      <input type="color" aria-label={row.label} value={typeof value === "string" ? value : row.fallback} onChange={(event) => onChange({ [row.key]: event.target.value })} />
    </Row>
  );
}

export function GeneralTab(
  props: SettingsValues & {
    active: boolean;
    services: SettingsServices;
    onHomeFolderChosen(path: string): void;
    /** Closes Settings and opens the browser's own settings; absent where there is no browser. */
    onOpenBrowserSettings?: () => void;
  },
) {
  const { settings, onChange, services } = props;
  const [home, setHome] = useState<string | null>(null);
  useEffect(() => {
    services.homeDir().then(setHome, () => setHome(null));
  }, [services]);

  const chooseHome = async () => {
    try {
      const picked = (await services.pickHomeGrant()) as { path?: unknown } | null;
      if (picked && typeof picked.path === "string") props.onHomeFolderChosen(picked.path);
    } catch (reason) {
      console.error("Default folder:", reason);
    }
  };

  return (
    <>
      <UpdatesSection store={services.updates} active={props.active} />
      <AiControlSection services={services} />
      <Section title="General">
        <Row label="Default folder">
          <span className="settings-path">{homeFolderLabel(settings.homeFolder, home)}</span>
          <button type="button" className="dialog-button" onClick={() => void chooseHome()}>
            Change...
          </button>
        </Row>
        <SelectRow
          label="New Project and Folder names"
          description="How Velmar names a folder on disk when you create or rename a Project or Folder. Existing folders keep their names."
          value={settings.layoutFolderSeparator === "—" ? "—" : "--"}
          options={[
            { value: "--", label: "Name -- Folder" },
            { value: "—", label: "Name — Folder" },
          ]}
          onChange={(value) => onChange({ layoutFolderSeparator: value })}
        />
        <SwitchRow
          label="Open today's Planner projects on launch"
          description="Selects the Projects on today's Planner day and reopens the file last used in the first."
          checked={settings.openPlannerProjectsOnLaunch === true}
          onChange={(next) => onChange({ openPlannerProjectsOnLaunch: next })}
        />
        <BubbleSwitch bubble={services.bubble} />
      </Section>
      {GENERAL_SECTIONS.map((section, index) => (
        <Section key={`${section.title}-${index}`} title={section.title}>
          {section.rows.map((row) => (
            <SettingRowView key={row.key} row={row} settings={settings} onChange={onChange} />
          ))}
        </Section>
      ))}
      {services.audioPlayers ? (
        <ResourcesSection players={services.audioPlayers} active={props.active} saved={typeof settings.audioPlayer === "string" ? settings.audioPlayer : ""} onChange={onChange} />
      ) : null}
      {props.onOpenBrowserSettings ? (
        <Section title="Browser">
          <Row
            label="Browser settings"
            description="In the Browser, under ⋯ in the address bar: websites that open outside Velmar, apps websites can open, appearance, and website data."
          >
            <button type="button" className="dialog-button" onClick={props.onOpenBrowserSettings}>
              Open Browser settings
            </button>
          </Row>
        </Section>
      ) : null}
    </>
  );
}
