// The frame's "Connect Skool community" dialog, opened from the menu or the
// composer; the communities it adds go into the frame's settings. The dialog
// loads when it is first opened.
import { memo, Suspense } from "react";
import { lazyWithPreload } from "../ui";
import type { FrameController } from "./frameController";
import { useCell } from "./useFrameController";

type DialogProps = { frame: FrameController; settings: Readonly<Record<string, unknown>> };

const ConnectDialog = lazyWithPreload<DialogProps>(() =>
  import("../views/skool").then(({ SkoolConnectDialog, skoolHost }) => ({
    default: ({ frame, settings }: DialogProps) => (
      <SkoolConnectDialog store={frame.skool.store} host={skoolHost(settings, (patch) => frame.updateSettings(patch))} onClose={() => frame.skool.closeConnect()} />
    ),
  })),
);

// Closed, it follows only whether it is open: the saved settings change on every visit.
export const SkoolConnectHost = memo(function SkoolConnectHost({ frame }: { frame: FrameController }) {
  return useCell(frame.skool.connectOpen) ? <OpenSkoolConnect frame={frame} /> : null;
});

function OpenSkoolConnect({ frame }: { frame: FrameController }) {
  const settings = useCell(frame.settings);
  if (settings.skoolEnabled !== true) return null;
  return (
    <Suspense fallback={null}>
      <ConnectDialog frame={frame} settings={settings} />
    </Suspense>
  );
}
