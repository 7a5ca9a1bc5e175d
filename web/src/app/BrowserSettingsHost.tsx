// The browser's own settings over the Browser pane, while the frame has them open.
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

export function BrowserSettingsHost({ frame }: { frame: FrameController }) {
  const view = useCell(frame.view);
  const settings = useCell(frame.settings);
  if (!view.browserSettings.open) return null;
  return (
    <BrowserSettingsPopover
      settings={settings}
      onChange={(patch) => frame.updateSettings(patch)}
      pageUrl={view.browserSettings.pageUrl}
      services={services}
      viewRect={browserViewRect}
      openPageOutside={() => void browserClient.openExternal().catch((error: unknown) => console.error("Browser open outside:", error))}
      onClose={() => frame.browserSettings.close()}
    />
  );
}
