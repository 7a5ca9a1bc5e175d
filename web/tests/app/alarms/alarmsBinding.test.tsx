import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useFrameAlarms } from "../../../src/app/alarmsBinding";
import type { FrameController } from "../../../src/app/frameController";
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
});
