// The frame's "Connect Skool community" dialog, opened from the menu or the
// composer; the communities it adds go into the frame's settings.
import { SkoolConnectDialog, skoolHost } from "../views/skool";
import type { FrameController } from "./frameController";
import { useCell } from "./useFrameController";

export function SkoolConnectHost({ frame }: { frame: FrameController }) {
  const open = useCell(frame.skool.connectOpen);
  const settings = useCell(frame.settings);
  if (!open || settings.skoolEnabled !== true) return null;
  return <SkoolConnectDialog store={frame.skool.store} host={skoolHost(settings, (patch) => frame.updateSettings(patch))} onClose={() => frame.skool.closeConnect()} />;
}
