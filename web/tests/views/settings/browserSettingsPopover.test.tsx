// The browser settings popover over scripted core services: each control hands
// the frame the change it means, and the cache size follows the clearing.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BrowserSettingsPopover, type BrowserSettingsServices } from "../../../src/views/settings/BrowserSettingsPopover";
import { click, key, mount, pointer, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

function show(settings: Record<string, unknown>, pageUrl = "https://www.Bank.example/login", services: Partial<BrowserSettingsServices> = {}) {
  const onChange = vi.fn();
  const onClose = vi.fn();
  const openPageOutside = vi.fn();
  const waits: { ms: number; resolve: () => void }[] = [];
  const core: BrowserSettingsServices = {
    listExternal: vi.fn(async () => [{ id: "firefox.desktop", name: "Firefox" }]),
    cacheSize: vi.fn(async () => "12 MB"),
    clearCache: vi.fn(async () => null),
    clearData: vi.fn(async () => null),
    ...services,
  };
  mounted = mount(
    <BrowserSettingsPopover
      settings={settings}
      onChange={onChange}
      pageUrl={pageUrl}
      services={core}
      viewRect={() => ({ left: 0, top: 0, width: 800, height: 600 })}
      openPageOutside={openPageOutside}
      onClose={onClose}
      wait={(ms) => new Promise<void>((resolve) => waits.push({ ms, resolve }))}
    />,
  );
  return { onChange, onClose, openPageOutside, core, waits };
}

const dialog = () => mounted!.host.querySelector<HTMLElement>('[role="dialog"][aria-label="Browser settings"]')!;
const byLabel = (label: string) => mounted!.host.querySelector<HTMLElement>(`[aria-label="${label}"]`)!;
const button = (text: string) => Array.from(mounted!.host.querySelectorAll("button")).find((b) => b.textContent === text)!;

describe("the browser settings popover", () => {
  it("sends the current site outside and opens the page there", async () => {
    const { onChange, openPageOutside } = show({ browserExternalSites: ["a.example"] });
    await flush();
    click(byLabel("Always open bank.example outside Velmar"));
    expect(onChange).toHaveBeenLastCalledWith({ browserExternalSites: ["a.example", "bank.example"] });
    expect(openPageOutside).toHaveBeenCalledTimes(1);
  });

  it("lists the outside sites with a way back, and says so when there is neither list nor page", async () => {
    const { onChange, openPageOutside } = show({ browserExternalSites: ["bank.example", "a.example"] });
    await flush();
    expect(byLabel("Always open bank.example outside Velmar").getAttribute("aria-checked")).toBe("true");
    click(byLabel("Always open bank.example outside Velmar"));
    expect(onChange).toHaveBeenLastCalledWith({ browserExternalSites: ["a.example"] });
    click(button("Open a.example in Velmar again"));
    expect(onChange).toHaveBeenLastCalledWith({ browserExternalSites: ["bank.example"] });
    expect(openPageOutside).not.toHaveBeenCalled();
    mounted!.unmount();
    show({}, "");
    await flush();
    expect(dialog().textContent).toContain("No websites yet.");
  });

  it("keeps a saved outside browser that is no longer installed", async () => {
    const { onChange } = show({ externalBrowser: "chromium.desktop" });
    await flush();
    const select = byLabel("Browser outside Velmar") as HTMLSelectElement;
    expect(Array.from(select.options, (o) => o.text)).toEqual(["Automatic", "Firefox", "chromium.desktop (not installed)"]);
    expect(select.value).toBe("chromium.desktop");
    act(() => {
      select.value = "firefox.desktop";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(onChange).toHaveBeenLastCalledWith({ externalBrowser: "firefox.desktop" });
  });

  // Only a list that came back can tell that a browser is gone.
  it.each([
    ["before the list has come", () => new Promise<never>(() => {})],
    ["when the list could not be read", async () => Promise.reject(new Error("no desktop files"))],
  ])("shows a saved outside browser as itself %s", async (_when, listExternal) => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      show({ externalBrowser: "chromium.desktop" }, "", { listExternal });
      await flush();
      const select = byLabel("Browser outside Velmar") as HTMLSelectElement;
      expect(Array.from(select.options, (o) => o.text)).toEqual(["Automatic", "chromium.desktop"]);
      expect(select.value).toBe("chromium.desktop");
    } finally {
      quiet.mockRestore();
    }
  });

  it("removes a trusted app, and says every app asks when none is left", async () => {
    const { onChange } = show({ trustedApps: [{ bundleId: "org.example.Chat.desktop", name: "Chat" }] });
    await flush();
    click(button("Ask before opening Chat"));
    expect(onChange).toHaveBeenLastCalledWith({ trustedApps: [] });
    mounted!.render(
      <BrowserSettingsPopover settings={{ trustedApps: [] }} onChange={onChange} pageUrl="" services={{ listExternal: async () => [], cacheSize: async () => "", clearCache: async () => null, clearData: async () => null }} viewRect={() => null} openPageOutside={vi.fn()} onClose={vi.fn()} />,
    );
    await flush();
    expect(dialog().textContent).toContain("None: every app asks first.");
  });

  it("gives websites their own mode starting from the interface's, with a choice of three", async () => {
    const { onChange } = show({ themeMode: "light", browserColorMode: "app" });
    await flush();
    expect(button("Dark")).toBeUndefined();
    click(byLabel("Separate color mode for websites"));
    expect(onChange).toHaveBeenLastCalledWith({ browserColorMode: "light" });
    mounted!.unmount();
    const second = show({ themeMode: "light", browserColorMode: "dark" });
    await flush();
    expect(button("Dark").getAttribute("aria-pressed")).toBe("true");
    click(button("System"));
    expect(second.onChange).toHaveBeenLastCalledWith({ browserColorMode: "system" });
    click(byLabel("Separate color mode for websites"));
    expect(second.onChange).toHaveBeenLastCalledWith({ browserColorMode: "app" });
  });

  it.each([
    ["Show Browser in top bar", "showBrowserButton", false],
    ["Show Browser icon beside projects", "showBrowserIcon", false],
    ["Show Browser button at bottom right", "showBrowserCorner", true],
    ["Address bar at the top", "browserControlsAtTop", true],
    ["Always show Quick Links", "quickLinksAlwaysShown", true],
  ])("“%s” switches %s from its default", async (label, key, next) => {
    const { onChange } = show({});
    await flush();
    click(byLabel(label));
    expect(onChange).toHaveBeenLastCalledWith({ [key]: next });
  });

  it("measures the cache again a second after clearing it, and two after clearing the data", async () => {
    const sizes = ["12 MB", "0 KB", "3 KB"];
    const { core, waits } = show({}, "", { cacheSize: vi.fn(async () => sizes.shift()!) });
    await flush();
    expect(button("Clear cache (12 MB)")).toBeDefined();
    click(button("Clear cache (12 MB)"));
    await flush();
    expect(core.clearCache).toHaveBeenCalledTimes(1);
    expect(waits.map((w) => w.ms)).toEqual([1000]);
    expect(core.cacheSize).toHaveBeenCalledTimes(1);
    await act(async () => waits[0]!.resolve());
    await flush();
    expect(button("Clear cache (0 KB)")).toBeDefined();
    click(button("Clear browsing data…"));
    await flush();
    expect(waits.map((w) => w.ms)).toEqual([1000, 2000]);
    await act(async () => waits[1]!.resolve());
    await flush();
    expect(button("Clear cache (3 KB)")).toBeDefined();
  });

  it("shows no size when the core could not measure, and ignores a failed clearing", async () => {
    const { waits } = show({}, "", { cacheSize: async () => "", clearCache: async () => Promise.reject(new Error("no page")) });
    await flush();
    click(button("Clear cache"));
    await flush();
    expect(waits).toEqual([]);
    expect(button("Clear cache")).toBeDefined();
  });

  it("closes on Escape and on a press outside, not on one inside", async () => {
    const { onClose } = show({});
    await flush();
    pointer(dialog(), "pointerdown");
    expect(onClose).not.toHaveBeenCalled();
    pointer(document.body, "pointerdown");
    expect(onClose).toHaveBeenCalledTimes(1);
    key(dialog(), "Escape");
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("is placed centred over the page below the strip when it sits at the top", async () => {
    show({ browserControlsAtTop: true });
    await flush();
    const style = dialog().style;
    expect([style.position, style.left, style.top, style.width, style.visibility]).toEqual(["fixed", "120px", "64px", "560px", ""]);
  });
});
