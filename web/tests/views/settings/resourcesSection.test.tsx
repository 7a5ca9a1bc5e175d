// Settings' music player: the players are asked for once, when the General tab
// is first shown; a failure leaves only the desktop's default and a note.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ResourcesSection, type AudioPlayers } from "../../../src/views/settings/ResourcesSection";
import { mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.restoreAllMocks();
});

const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

const options = () => [...mounted!.host.querySelectorAll<HTMLOptionElement>('select[aria-label="Music player"] option')].map((option) => option.textContent);

function show(players: AudioPlayers, saved: string, active: boolean) {
  const onChange = vi.fn();
  const view = (isActive: boolean) => <ResourcesSection players={players} active={isActive} saved={saved} onChange={onChange} />;
  mounted = mount(view(active));
  return { onChange, activate: (isActive: boolean) => mounted!.render(view(isActive)) };
}

describe("the Resources section", () => {
  it("asks for the players once, the first time the tab is shown, and keeps a removed one selectable", async () => {
    const list = vi.fn(async () => [{ id: "org.example.Player.desktop", name: "Player" }]);
    const { activate, onChange } = show({ list }, "org.example.Gone.desktop", false);
    await flush();
    expect(list).not.toHaveBeenCalled();
    expect(options()).toEqual(["Desktop default", "org.example.Gone.desktop"]);

    activate(true);
    await flush();
    activate(false);
    activate(true);
    await flush();
    expect(list).toHaveBeenCalledTimes(1);
    expect(options()).toEqual(["Desktop default", "Player", "org.example.Gone.desktop (not installed)"]);

    const select = mounted!.host.querySelector<HTMLSelectElement>('select[aria-label="Music player"]')!;
    act(() => {
      select.value = "org.example.Player.desktop";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(onChange).toHaveBeenCalledWith({ audioPlayer: "org.example.Player.desktop" });
  });

  it("notes a failed list and offers the default", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    show({ list: vi.fn(async () => Promise.reject(new Error("no bus"))) }, "", true);
    await flush();
    expect(options()).toEqual(["Desktop default"]);
    expect(logged).toHaveBeenCalledWith("Music players:", expect.any(Error));
  });
});
