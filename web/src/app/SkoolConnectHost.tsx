// The frame's "Connect Skool community" dialog, opened from the menu or the
// composer; the communities it adds go into the frame's settings. The dialog
// loads when it is first opened; if it cannot be, a notice says so and the
// next opening loads it again.
import { memo, Suspense } from "react";
import { lazyWithPreload, type PreloadableComponent } from "../ui";
import { ClosedUnavailable, LoadFailureBoundary } from "./loadFailure";
import type { FrameController } from "./frameController";
import { useCell } from "./useFrameController";

export type DialogProps = { frame: FrameController; settings: Readonly<Record<string, unknown>> };

export const SKOOL_CONNECT_UNAVAILABLE = "The Skool connect dialog could not be loaded. Try again.";

const ConnectDialog = lazyWithPreload<DialogProps>(() =>
  import("../views/skool").then(({ SkoolConnectDialog, skoolHost }) => ({
    default: ({ frame, settings }: DialogProps) => (
      <SkoolConnectDialog store={frame.skool.store} host={skoolHost(settings, (patch) => frame.updateSettings(patch))} onClose={() => frame.skool.closeConnect()} />
    ),
  })),
);

// Closed, it follows only whether it is open: the saved settings change on every visit.
/** `dialog` is the dialog as it loads. */
export const SkoolConnectHost = memo(function SkoolConnectHost({ frame, dialog = ConnectDialog }: { frame: FrameController; dialog?: PreloadableComponent<DialogProps> }) {
  return useCell(frame.skool.connectOpen) ? <OpenSkoolConnect frame={frame} Dialog={dialog} /> : null;
});

function OpenSkoolConnect({ frame, Dialog }: { frame: FrameController; Dialog: PreloadableComponent<DialogProps> }) {
  const settings = useCell(frame.settings);
  if (settings.skoolEnabled !== true) return null;
  const unavailable = () => {
    frame.showErrorToast(SKOOL_CONNECT_UNAVAILABLE);
    Dialog.retry().catch(() => undefined);
    frame.skool.closeConnect();
  };
  return (
    <LoadFailureBoundary fallback={() => <ClosedUnavailable onShown={unavailable} />}>
      <Suspense fallback={null}>
        <Dialog frame={frame} settings={settings} />
      </Suspense>
    </LoadFailureBoundary>
  );
}
