// The frame's Settings: the dialog loads the first time it opens and gets the
// frame's settings and the core's services.
import { useMemo } from "react";
import { lazyWithPreload } from "../ui";
import type { SettingsDialogProps, SettingsTabId } from "../views/settings";
import { nativeSettingsServices } from "../views/settings/nativeServices";
import type { SessionTrustView } from "../views/settings/services";
import type { FrameController } from "./frameController";
import { useCell } from "./useFrameController";

const SettingsDialog = lazyWithPreload<SettingsDialogProps>(() => import("../views/settings").then((module) => ({ default: module.SettingsDialog })));

export function SettingsHost({ frame, trust, lockedFilesSupported }: { frame: FrameController; trust: SessionTrustView; lockedFilesSupported: boolean }) {
  const view = useCell(frame.view);
  const settings = useCell(frame.settings);
  const services = useMemo(() => nativeSettingsServices(trust), [trust]);
  const request = view.settingsDialog;
  if (!request.open) return null;
  return (
    <SettingsDialog
      settings={settings}
      onChange={(patch) => frame.updateSettings(patch)}
      request={{ tab: request.tab as SettingsTabId | null, counter: request.counter }}
      onClose={() => frame.closeSettings()}
      services={services}
      lockedFilesSupported={lockedFilesSupported}
      onHomeFolderChosen={(path) => frame.updateSettings({ homeFolder: path })}
    />
  );
}
