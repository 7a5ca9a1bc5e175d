// The dialogs that load when first opened, when their module cannot be
// fetched: a notice says so, the dialog closes, the window stays as it was,
// and the next opening loads it again.
import { act, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "../../src/app/ErrorBoundary";
import type { FrameController } from "../../src/app/frameController";
import { onFirstUse } from "../../src/app/onFirstUse";
import { SETTINGS_UNAVAILABLE, SettingsHost, type SettingsLoads } from "../../src/app/SettingsHost";
import { SKOOL_CONNECT_UNAVAILABLE, SkoolConnectHost, type DialogProps } from "../../src/app/SkoolConnectHost";
import { createStateCell } from "../../src/stores/activation";
import { lazyWithPreload } from "../../src/ui";
import type { SettingsDialogProps } from "../../src/views/settings";
import { mount, type Mounted } from "../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const settle = () => act(async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
});

/** What the web view says of a module file that is gone. */
const gone = () => Promise.reject(new TypeError("'text/html' is not a valid JavaScript MIME type."));

/** A load that fails until the file is back, then gives `value`. */
function untilBack<T>(value: T) {
  const file = { back: false };
  return { file, load: vi.fn(async () => (file.back ? value : gone())) };
}

const stand = (text: string) => ({ default: () => <p>{text}</p> });

/** A frame with what the two dialogs read, open or not as its cells say. */
function frameFake() {
  const view = createStateCell({ settingsDialog: { open: false, tab: null as string | null, counter: 0 } });
  const connectOpen = createStateCell(false);
  const frame = {
    view,
    settings: createStateCell<Record<string, unknown>>({ skoolEnabled: true }),
    status: createStateCell({ ready: true, repair: false, lockedFiles: null, lockedFilesProblem: null }),
    dataWork: { state: createStateCell({}) },
    layout: { running: createStateCell(false) },
    quickSearchStatus: { cell: createStateCell(null) },
    skool: { connectOpen, store: {}, closeConnect: () => connectOpen.update(() => false) },
    closeSettings: () => view.update((v) => ({ ...v, settingsDialog: { ...v.settingsDialog, open: false } })),
    showErrorToast: vi.fn(),
    updateSettings: vi.fn(),
  };
  return frame;
}
type Fake = ReturnType<typeof frameFake>;

const openSettings = (frame: Fake) => frame.view.update((v) => ({ settingsDialog: { open: true, tab: null, counter: v.settingsDialog.counter + 1 } }));
const openSkool = (frame: Fake) => frame.skool.connectOpen.update(() => true);
const TRUST = { trusted: () => [], revoke: () => undefined } as never;

describe("a dialog whose module cannot be fetched", () => {
  it.each<[string, () => { host: (frame: FrameController) => ReactNode; file: { back: boolean } }, (frame: Fake) => void, string, string, (frame: Fake) => boolean]>([
    [
      "Settings, its view gone",
      () => {
        const { file, load } = untilBack(stand("Settings open"));
        const loads: SettingsLoads = { dialog: lazyWithPreload<SettingsDialogProps>(load), services: onFirstUse(async () => ({ nativeSettingsServices: () => ({}) as never })) };
        return { file, host: (frame) => <SettingsHost frame={frame} trust={TRUST} lockedFilesSupported loads={loads} /> };
      },
      openSettings, SETTINGS_UNAVAILABLE, "Settings open", (frame) => frame.view.get().settingsDialog.open,
    ],
    [
      "Settings, its services gone",
      () => {
        const { file, load } = untilBack({ nativeSettingsServices: () => ({}) as never });
        const loads: SettingsLoads = { dialog: lazyWithPreload<SettingsDialogProps>(async () => stand("Settings open")), services: onFirstUse(load) };
        return { file, host: (frame) => <SettingsHost frame={frame} trust={TRUST} lockedFilesSupported loads={loads} /> };
      },
      openSettings, SETTINGS_UNAVAILABLE, "Settings open", (frame) => frame.view.get().settingsDialog.open,
    ],
    [
      "the Skool connect dialog",
      () => {
        const { file, load } = untilBack(stand("Connect Skool"));
        const dialog = lazyWithPreload<DialogProps>(load);
        return { file, host: (frame) => <SkoolConnectHost frame={frame} dialog={dialog} /> };
      },
      openSkool, SKOOL_CONNECT_UNAVAILABLE, "Connect Skool", (frame) => frame.skool.connectOpen.get(),
    ],
  ])("%s: says so, closes, keeps the window, and loads on the next opening", async (_, made, open, notice, shown, isOpen) => {
    const frame = frameFake();
    const { host, file } = made();
    mounted = mount(
      <ErrorBoundary onReload={() => undefined}>
        <p>the editor</p>
        {host(frame as unknown as FrameController)}
      </ErrorBoundary>,
    );
    act(() => open(frame));
    await settle();
    expect(frame.showErrorToast.mock.calls).toEqual([[notice]]);
    expect(isOpen(frame)).toBe(false);
    expect(mounted.host.textContent).toBe("the editor");

    file.back = true;
    act(() => open(frame));
    await settle();
    expect(mounted.host.textContent).toBe(`the editor${shown}`);
    expect(frame.showErrorToast).toHaveBeenCalledOnce();
  });
});
