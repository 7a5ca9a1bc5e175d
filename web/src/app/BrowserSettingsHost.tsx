// The browser's own settings over the Browser pane, while the frame has them open.
import { memo } from "react";
import { BrowserSettingsPopover, type BrowserSettingsServices } from "../views/settings/BrowserSettingsPopover";
import { browserClient } from "../platform/native/browserClient";
import type { FrameController } from "./frameController";
import { useCell } from "./useFrameController";

const services: BrowserSettingsServices = {
  listExternal: () => browserClient.listExternal(),
  cacheSize: () => browserClient.cacheSize(),
  clearCache: () => browserClient.clearCache(),
  clearData: () => browserClient.clearData(),
};

// The page's rectangle inside the Browser pane, when the pane is shown.
function browserViewRect() {
  const view = document.querySelector(".editor-mode-pane--browser .browser-view");
  const rect = view?.getBoundingClientRect();
  return rect && rect.width >= 1 && rect.height >= 1 ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : null;
}

// Closed, it follows only whether it is open: the saved settings change on every visit.
export const BrowserSettingsHost = memo(function BrowserSettingsHost({ frame }: { frame: FrameController }) {
  const shown = useCell(frame.view).browserSettings;
  return shown.open ? <OpenBrowserSettings frame={frame} pageUrl={shown.pageUrl} /> : null;
});

function OpenBrowserSettings({ frame, pageUrl }: { frame: FrameController; pageUrl: string }) {
  const settings = useCell(frame.settings);
  return (
    <BrowserSettingsPopover
      settings={settings}
      onChange={(patch) => frame.updateSettings(patch)}
      pageUrl={pageUrl}
      services={services}
      viewRect={browserViewRect}
      openPageOutside={() => void browserClient.openExternal().catch((error: unknown) => console.error("Browser open outside:", error))}
      onClose={() => frame.browserSettings.close()}
    />
  );
}
