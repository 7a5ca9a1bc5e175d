// The frame's "Connect Skool community" dialog, opened from the menu or the
// composer; the communities it adds go into the frame's settings.
import { memo } from "react";
import { SkoolConnectDialog, skoolHost } from "../views/skool";
import type { FrameController } from "./frameController";
import { useCell } from "./useFrameController";

// Closed, it follows only whether it is open: the saved settings change on every visit.
export const SkoolConnectHost = memo(function SkoolConnectHost({ frame }: { frame: FrameController }) {
  return useCell(frame.skool.connectOpen) ? <OpenSkoolConnect frame={frame} /> : null;
});

function OpenSkoolConnect({ frame }: { frame: FrameController }) {
  const settings = useCell(frame.settings);
  if (settings.skoolEnabled !== true) return null;
  return <SkoolConnectDialog store={frame.skool.store} host={skoolHost(settings, (patch) => frame.updateSettings(patch))} onClose={() => frame.skool.closeConnect()} />;
}
