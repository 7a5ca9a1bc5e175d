import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useFrameAlarms } from "../../../src/app/alarmsBinding";
import type { FrameController } from "../../../src/app/frameController";
import { remappedSavedPaths } from "../../../src/model/pathRemap";
import { createStateCell } from "../../../src/stores/activation";
import { mount, type Mounted } from "../../ui/dom";

describe("the frame's alarms", () => {
  let mounted: Mounted | null = null;
  afterEach(() => {
    mounted?.unmount();
    mounted = null;
  });

  it("loads the saved alarms with the app state and rings the one that is due", async () => {
    const settings = createStateCell<Record<string, unknown>>({});
    const invoke = vi.fn(async () => null);
    const plugged: unknown[] = [];
    const frame = {
      settings,
      client: { invoke },
      plugStores: (stores: unknown) => {
        plugged.push(stores);
        return () => {};
      },
      showErrorToast: vi.fn(),
      updateSettings: (patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch })),
    } as unknown as FrameController;
    let fired = 0;
    function Probe({ running }: { running: boolean }) {
      fired = useFrameAlarms(frame, running).fired.length;
      return null;
    }
    mounted = mount(<Probe running={false} />);
    act(() => settings.update((s) => ({ ...s, fileAlarms: { sound: "chime", alarms: { "/n/Plan.md": { at: Date.now() - 1_000, sound: "bell" } } } })));
    expect(invoke).not.toHaveBeenCalled();
    mounted.render(<Probe running />);
    expect(invoke).toHaveBeenCalledWith("alarm_ring", { path: "/n/Plan.md", title: "Plan", body: "Alarm" });
    expect(fired).toBe(1);
    expect(plugged).toHaveLength(1);
  });

  it("opens a ringing alarm's document in the editor once it is current, turning the alarm off", async () => {
    const settings = createStateCell<Record<string, unknown>>({ fileAlarms: { alarms: { "/n/A.md": { at: 1, firedAt: 1 }, "/n/B.md": { at: 1, firedAt: 1 } } } });
    const results = { "/n/A.md": "activated", "/n/B.md": "superseded" } as Record<string, string>;
    const requestDocumentActivation = vi.fn(async ({ path }: { path: string }) => ({ status: results[path] }));
    const setMode = vi.fn();
    const updateSettings = (patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch }));
    const frame = { settings, client: { invoke: vi.fn() }, plugStores: () => () => {}, documents: { requestDocumentActivation }, setMode, updateSettings } as unknown as FrameController;
    let open: ((path: string) => Promise<void>) | null = null;
    let left: string[] = [];
    function Probe() {
      const alarms = useFrameAlarms(frame, false);
      open = alarms.open;
      left = Object.keys(alarms.all);
      return null;
    }
    mounted = mount(<Probe />);
    await act(() => open!("/n/B.md"));
    expect(requestDocumentActivation).toHaveBeenCalledWith({ path: "/n/B.md", source: "group" });
    expect(setMode).not.toHaveBeenCalled();
    await act(() => open!("/n/A.md"));
    expect(setMode).toHaveBeenCalledWith("editor");
    expect(left).toEqual([]);
  });

  it("keeps a copy of every change in the settings, where a path remap reaches the store", () => {
    const settings = createStateCell<Record<string, unknown>>({ fileAlarms: { sound: "chime", alarms: { "/l/a.md": { at: 10 } } } });
    const updateSettings = vi.fn((patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch })));
    const frame = { settings, client: { invoke: vi.fn() }, plugStores: () => () => {}, updateSettings } as unknown as FrameController;
    let alarms: ReturnType<typeof useFrameAlarms> | null = null;
    function Probe() {
      alarms = useFrameAlarms(frame, false);
      return null;
    }
    mounted = mount(<Probe />);
    // Loading what was saved writes nothing back.
    expect(updateSettings).not.toHaveBeenCalled();
    act(() => alarms!.store.set(["/l/b.md"], 20));
    expect(settings.get().fileAlarms).toBe(alarms!.store.fileAlarms());
    act(() => settings.update((s) => ({ ...s, ...remappedSavedPaths(s, "/l", "/m") })));
    expect(Object.keys(alarms!.all).sort()).toEqual(["/m/a.md", "/m/b.md"]);
  });
});
