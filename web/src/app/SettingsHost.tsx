// The frame's Settings: the dialog loads the first time it opens and gets the
// frame's settings, its backup and transfer work, and the core's services. If
// it cannot be loaded, a notice says so and the next opening loads it again.
import { memo, use, useMemo } from "react";
import { lockedFilesClient, nativeClient } from "../platform/native";
import { browserClient } from "../platform/native/browserClient";
import { lazyWithPreload, type PreloadableComponent } from "../ui";
import type { SettingsDialogProps, SettingsTabId } from "../views/settings";
import type { DataTabServices } from "../views/settings/dataServices";
import type { SessionTrustView } from "../views/settings/services";
import type { FileTreeNode } from "../model/appState";
import type { FrameController } from "./frameController";
import { ClosedUnavailable, LoadFailureBoundary } from "./loadFailure";
import { onFirstUse, type OnFirstUse } from "./onFirstUse";
import { useDataWorkWithoutTransfer } from "./dataWork/useDataWorkWithoutTransfer";
import { useCell } from "./useFrameController";
import type { QuickSearchStatus } from "../stores/quickSearch";
import type { QuickSearchStatus as HotKeyStatus } from "../views/settings/shortcutRows";

const SettingsDialog = lazyWithPreload<SettingsDialogProps>(() => import("../views/settings").then((module) => ({ default: module.SettingsDialog })));
// The services bring the Socials and Skool stores: they load with the dialog, not with the frame.
const nativeServices = onFirstUse(() => import("../views/settings/nativeServices"));

export const SETTINGS_UNAVAILABLE = "Settings could not be loaded. Try again.";

/** The dialog's view and the core's services, as they load. */
export interface SettingsLoads {
  dialog: PreloadableComponent<SettingsDialogProps>;
  services: OnFirstUse<Pick<typeof import("../views/settings/nativeServices"), "nativeSettingsServices">>;
}
const LOADS: SettingsLoads = { dialog: SettingsDialog, services: nativeServices };

const dataServices: DataTabServices = {
  pickBackupFolder: () => nativeClient.pickBackupFolderGrant(),
  managedResourceFolder: (documentPath) => nativeClient.hasManagedResourceFolder(documentPath),
  fileSizes: (paths) => nativeClient.fileSizes(paths),
  backupFolderUsage: (path) => nativeClient.backupFolderUsage(path),
  archiveInventory: (documentPaths) => nativeClient.invoke("resource_archive_inventory_v1", { documentPaths, includeFiles: false }),
  deleteArchives: (documentPath, archivePaths) => nativeClient.invoke("resource_archive_delete_v1", { documentPath, archivePaths }),
  showInFileManager: (path) => nativeClient.invoke("show_in_finder", { path }),
};

const HOT_KEY_STATES: readonly string[] = ["needs-access", "taken", "unavailable"];

/** The panel's status in the shortcut settings' terms: unknown state words are left out. */
export function hotKeyStatus(status: QuickSearchStatus | null): HotKeyStatus | null {
  if (!status) return null;
  const states = Object.fromEntries(Object.entries(status.shortcuts).filter(([, state]) => HOT_KEY_STATES.includes(state))) as HotKeyStatus["states"];
  return { states, accessGranted: status.accessibility };
}

interface SettingsHostProps {
  frame: FrameController;
  trust: SessionTrustView;
  lockedFilesSupported: boolean;
  /** Switches the default folder once its Tracker is in place; without it the folder switches at once. */
  changeHomeFolder?: (path: string) => Promise<void>;
  /** The planner's access request, so that events show as soon as access is given here. */
  requestCalendarAccess?: () => Promise<unknown>;
  loads?: SettingsLoads;
}

// Closed, it follows only whether it is open: the saved settings change on every visit.
export const SettingsHost = memo(function SettingsHost(props: SettingsHostProps) {
  const request = useCell(props.frame.view).settingsDialog;
  const loads = props.loads ?? LOADS;
  const unavailable = () => {
    props.frame.showErrorToast(SETTINGS_UNAVAILABLE);
    loads.dialog.retry().catch(() => undefined);
    loads.services.retry();
    props.frame.closeSettings();
  };
  return request.open ? (
    <LoadFailureBoundary fallback={() => <ClosedUnavailable onShown={unavailable} />}>
      <OpenSettings {...props} loads={loads} request={request} />
    </LoadFailureBoundary>
  ) : null;
});

function OpenSettings({
  frame, trust, lockedFilesSupported, changeHomeFolder, requestCalendarAccess, request, loads,
}: SettingsHostProps & { loads: SettingsLoads; request: { tab: string | null; counter: number } }) {
  const settings = useCell(frame.settings);
  const status = useCell(frame.status);
  const work = useDataWorkWithoutTransfer(frame.dataWork.state);
  const layoutRunning = useCell(frame.layout.running);
  const quickSearch = useCell(frame.quickSearchStatus.cell);
  // The dialog's view loads alongside its services, not after them.
  const { dialog: Dialog } = loads;
  Dialog.preload().catch(() => undefined);
  const { nativeSettingsServices } = use(loads.services.loading());
  const services = useMemo(() => {
    const native = nativeSettingsServices(trust);
    return requestCalendarAccess ? { ...native, calendar: { ...native.calendar, requestAccess: requestCalendarAccess } } : native;
  }, [nativeSettingsServices, trust, requestCalendarAccess]);
  const lockedClient = useMemo(
    () => ({
      unlockWithOwnerAuth: lockedFilesClient.unlockWithOwnerAuth,
      changePin: lockedFilesClient.changePin,
      recoveryKey: lockedFilesClient.recoveryKey,
      importRecoveryKey: lockedFilesClient.importRecoveryKey,
      lockNow: () => frame.lockLockedFilesNow(),
      refreshStatus: () => frame.refreshLockedFilesStatus(),
    }),
    [frame],
  );
  const dataWork = frame.dataWork;
  return (
    <Dialog
      settings={settings}
      onChange={(patch) => frame.updateSettings(patch)}
      request={{ tab: request.tab as SettingsTabId | null, counter: request.counter }}
      onClose={() => frame.closeSettings()}
      services={services}
      lockedFilesSupported={lockedFilesSupported}
      onHomeFolderChosen={(path) => (changeHomeFolder ? void changeHomeFolder(path) : frame.updateSettings({ homeFolder: path }))}
      data={{
        services: dataServices,
        work: {
          ...work,
          transfer: dataWork.transferKind,
          transferStatus: dataWork.transferStatus,
          // A layout operation excludes backups and transfers.
          workMayStart: status.ready && !status.repair && !layoutRunning,
          fileTree: Array.isArray(settings.fileTree) ? (settings.fileTree as FileTreeNode[]) : [],
          backUpNow: () => void dataWork.backup.run(true),
          cancelBackup: () => void dataWork.backup.cancel(),
          exportAll: () => void dataWork.exportAll(),
          importArchive: () => void dataWork.importArchive(),
          backupFolderChosen: (path) => void dataWork.chooseBackupFolder(path),
        },
      }}
      lockedFiles={{ status: status.lockedFiles, problem: status.lockedFilesProblem, client: lockedClient }}
      quickSearch={{ status: hotKeyStatus(quickSearch), requestAccess: () => frame.quickSearchAccess?.() }}
      onOpenBrowserSettings={browserClient.available() ? () => frame.browserSettings.open() : undefined}
    />
  );
}
