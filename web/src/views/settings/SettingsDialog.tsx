// The Settings dialog: a vertical tab list by group, every panel mounted at
// once with only the selected one shown, and a blocker while a transfer runs.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { DialogOverlay } from "../../ui";
import type { CustomBindings } from "../../stores/shortcuts";
import { AppearanceTab } from "./AppearanceTab";
import { CloudTab } from "./CloudTab";
import { CalendarTab } from "./CalendarTab";
import { DataTab } from "./DataTab";
import { TransferStatusText, useTransferKind } from "./TransferSection";
import type { DataTabServices, DataWorkView } from "./dataServices";
import { LockedFilesSection, type LockedFilesSettingsClient } from "./LockedFilesSection";
import type { LockedFilesStatus } from "../../model/lockedFiles";
import { GeneralTab } from "./GeneralTab";
import { LicenseTab } from "./LicenseTab";
import type { SettingsServices } from "./services";
import { ShortcutsEditor } from "./ShortcutsEditor";
import { SkoolTab } from "./SkoolTab";
import { SocialsTab } from "./SocialsTab";
import type { QuickSearchStatus } from "./shortcutRows";
import { SETTINGS_GROUPS, SETTINGS_TABS, shownTab, tabForKey, visibleTabs, type SettingsTabId } from "./tabs";
import { VoiceTab } from "./VoiceTab";
import "./settings.css";

export interface SettingsTabRequest {
  tab: SettingsTabId | null;
  counter: number;
}

export type TransferState = null | "exporting" | "inspecting" | "importing";

export interface SettingsDialogProps {
  settings: Readonly<Record<string, unknown>>;
  onChange(patch: Record<string, unknown>): void;
  request: SettingsTabRequest;
  onClose(): void;
  services: SettingsServices;
  lockedFilesSupported: boolean;
  onHomeFolderChosen(path: string): void;
  data: { services: DataTabServices; work: DataWorkView };
  lockedFiles: { status: LockedFilesStatus | null; problem?: string | null; client: LockedFilesSettingsClient };
  /** What the system-wide hot keys report, and the request for the access some need. */
  quickSearch?: { status: QuickSearchStatus | null; requestAccess(): void };
  /** Closes Settings and opens the browser's own settings; absent where there is no browser. */
  onOpenBrowserSettings?: () => void;
}

export function SettingsDialog(props: SettingsDialogProps) {
  const { settings, services } = props;
  const skoolEnabled = settings.skoolEnabled === true;
  const tabs = useMemo(() => visibleTabs({ lockedFilesSupported: props.lockedFilesSupported, skoolEnabled }), [props.lockedFilesSupported, skoolEnabled]);
  const [selected, setSelected] = useState<SettingsTabId>(() => shownTab(props.request.tab ?? "general", tabs));
  const tabButtons = useRef(new Map<SettingsTabId, HTMLButtonElement>());
  const seenRequest = useRef(props.request.counter);

  useEffect(() => {
    if (props.request.counter === seenRequest.current) return;
    seenRequest.current = props.request.counter;
    if (props.request.tab) setSelected(props.request.tab);
  }, [props.request]);

  // A tab that cannot show (Skool turned off meanwhile) gives way to General.
  const current = shownTab(selected, tabs);
  useEffect(() => {
    if (current !== selected) setSelected(current);
  }, [current, selected]);

  const work = props.data.work;
  const busy = useTransferKind(work.transfer) !== null;
  // Going inert takes the focus from the control that started the transfer,
  // and with it the dialog's keys (Escape, Tab): it is given back at the end.
  const lastFocused = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const control = lastFocused.current;
    if (busy || control === null || !control.isConnected) return;
    if (document.activeElement === null || document.activeElement === document.body) control.focus();
  }, [busy]);
  const [home, setHome] = useState<string | null>(null);
  useEffect(() => {
    services.homeDir().then(setHome, () => setHome(null));
  }, [services]);
  const select = (tab: SettingsTabId, focus: boolean) => {
    setSelected(tab);
    if (focus) tabButtons.current.get(tab)?.focus();
  };

  return (
    <DialogOverlay className="settings-dialog" aria-label="Settings" busy={busy} onRequestClose={props.onClose}>
      <div
        className="settings-body"
        inert={busy || undefined}
        aria-busy={busy || undefined}
        onFocus={(event) => (lastFocused.current = event.target instanceof HTMLElement ? event.target : null)}
      >
        <nav className="settings-nav">
          <h2 className="settings-heading">Settings</h2>
          <div
            role="tablist"
            aria-orientation="vertical"
            aria-label="Settings"
            onKeyDown={(event) => {
              const next = tabForKey(tabs, current, event.key);
              if (next === null) return;
              event.preventDefault();
              event.stopPropagation();
              select(next, true);
            }}
          >
            {SETTINGS_GROUPS.map((group) => {
              const inGroup = SETTINGS_TABS.filter((tab) => tab.group === group.id && tabs.includes(tab.id));
              if (inGroup.length === 0) return null;
              return (
                <div key={group.id} className="settings-nav-group" role="presentation">
                  {group.heading ? (
                    <div className="settings-nav-heading" role="presentation">
                      {group.heading}
                    </div>
                  ) : null}
                  {inGroup.map((tab) => (
                    <button
                      key={tab.id}
                      ref={(element) => {
                        if (element) tabButtons.current.set(tab.id, element);
                        else tabButtons.current.delete(tab.id);
                      }}
                      type="button"
                      role="tab"
                      id={`settings-tab-${tab.id}`}
                      aria-selected={current === tab.id}
                      aria-controls={`settings-panel-${tab.id}`}
                      tabIndex={current === tab.id ? 0 : -1}
                      className={`settings-tab${current === tab.id ? " settings-tab--selected" : ""}`}
                      onClick={() => select(tab.id, false)}
                    >
                      {tab.label}
                    </button>
                  ))}
                </div>
              );
            })}
          </div>
        </nav>
        <SettingsPanels dialog={props} tabs={tabs} current={current} home={home} />
      </div>
      <div className="dialog-actions settings-actions">
        <button type="button" className="dialog-button" disabled={busy} onClick={props.onClose}>
          Close
        </button>
      </div>
      {busy ? (
        <div className="settings-blocker" role="status">
          <span className="settings-spinner" aria-hidden="true" />
          <span>
            <TransferStatusText source={work.transferStatus} />
          </span>
        </div>
      ) : null}
    </DialogOverlay>
  );
}

/**
 * Every tab's panel, drawn once for what they show: a transfer's start and
 * end redraw only the dialog's busy parts and the places that read the
 * transfer's own source.
 */
const SettingsPanels = memo(function SettingsPanels({ dialog, tabs, current, home }: { dialog: SettingsDialogProps; tabs: readonly SettingsTabId[]; current: SettingsTabId; home: string | null }) {
  const { settings, services } = dialog;
  const work = dialog.data.work;
  const panel = (tab: SettingsTabId, content: ReactNode) => (
    <div key={tab} role="tabpanel" id={`settings-panel-${tab}`} aria-labelledby={`settings-tab-${tab}`} hidden={current !== tab} className="settings-panel">
      {content}
    </div>
  );
  const values = { settings, onChange: dialog.onChange };
  const active = (tab: SettingsTabId) => current === tab;

  return (
    <div className="settings-panels">
      {panel("general", <GeneralTab {...values} active={active("general")} services={services} onHomeFolderChosen={dialog.onHomeFolderChosen} onOpenBrowserSettings={dialog.onOpenBrowserSettings} />)}
      {panel("appearance", <AppearanceTab {...values} />)}
      {panel(
        "shortcuts",
        <ShortcutsEditor
          overrides={(settings.keybindingOverrides ?? {}) as CustomBindings}
          onChange={(overrides) => dialog.onChange({ keybindingOverrides: overrides })}
          services={services}
          quickSearch={dialog.quickSearch?.status ?? null}
          requestAccess={dialog.quickSearch?.requestAccess}
        />,
      )}
      {panel("voice", <VoiceTab active={active("voice")} narration={services.narration} />)}
      {tabs.includes("privacy")
        ? panel("privacy", <LockedFilesSection {...values} status={dialog.lockedFiles.status} problem={dialog.lockedFiles.problem} client={dialog.lockedFiles.client} />)
        : null}
      {panel("data", <DataTab {...values} active={active("data")} home={home} services={dialog.data.services} work={work} />)}
      {panel("cloud", <CloudTab active={active("cloud")} account={services.cloudAccount} company={services.company} />)}
      {panel("calendar", <CalendarTab {...values} active={active("calendar")} calendar={services.calendar} />)}
      {panel("socials", <SocialsTab {...values} active={active("socials")} store={services.socials} openUrl={services.openUrl} />)}
      {tabs.includes("skool") ? panel("skool", <SkoolTab {...values} active={active("skool")} store={services.skool} openUrl={services.openUrl} />) : null}
      {panel("license", <LicenseTab services={services} />)}
    </div>
  );
});
