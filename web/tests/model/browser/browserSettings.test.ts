// The browser settings' rules: the popover's place over the page, the outside
// browsers offered, the outside sites list and the websites' colour mode.
import { describe, expect, it } from "vitest";
import { browserSettingsPlacement, clearCacheLabel, outsideBrowserChoices, separateColorMode, withExternalSite } from "../../../src/model/browser/browserSettings";

const WINDOW = { width: 1200, height: 800 };

describe("the browser settings popover's place", () => {
  it.each([
    // A wide page: 560 wide, centred; below the strip at the top or above it at the foot.
    ["strip at the top", { left: 200, top: 40, width: 1000, height: 760 }, true, { left: 420, top: 104, width: 560, maxHeight: 676 }],
    ["strip at the foot", { left: 200, top: 40, width: 1000, height: 760 }, false, { left: 420, bottom: 68, width: 560, maxHeight: 676 }],
    // A narrow page: 32 less than the page; a short one still gets 240 pixels.
    ["narrow and short page", { left: 0, top: 100, width: 400, height: 200 }, true, { left: 16, top: 164, width: 368, maxHeight: 240 }],
    ["no page shown, strip at the top", null, true, { right: 16, top: 72, width: 560, maxHeight: 700 }],
    ["no page shown, strip at the foot", null, false, { right: 16, bottom: 72, width: 560, maxHeight: 700 }],
    ["a collapsed page counts as none", { left: 0, top: 0, width: 0, height: 500 }, false, { right: 16, bottom: 72, width: 560, maxHeight: 700 }],
  ])("%s", (_, view, atTop, expected) => {
    expect(browserSettingsPlacement(view, WINDOW, atTop)).toEqual(expected);
  });
});

describe("the outside browsers offered", () => {
  const installed = [{ id: "firefox.desktop", name: "Firefox" }];
  it.each([
    ["automatic", "", [["", "Automatic"], ["firefox.desktop", "Firefox"]]],
    ["an installed one", "firefox.desktop", [["", "Automatic"], ["firefox.desktop", "Firefox"]]],
    // Uninstalled meanwhile: still selected, and said so.
    ["one no longer installed", "chromium.desktop", [["", "Automatic"], ["firefox.desktop", "Firefox"], ["chromium.desktop", "chromium.desktop (not installed)"]]],
  ])("%s", (_, saved, expected) => {
    expect(outsideBrowserChoices(installed, saved).map((choice) => [choice.value, choice.label])).toEqual(expected);
  });
});

describe("the settings' small rules", () => {
  it("adds a site once and removes it", () => {
    expect(withExternalSite(["a.com", "bank.com"], "bank.com", true)).toEqual(["a.com", "bank.com"]);
    expect(withExternalSite(["a.com"], "bank.com", true)).toEqual(["a.com", "bank.com"]);
    expect(withExternalSite(["a.com", "bank.com"], "bank.com", false)).toEqual(["a.com"]);
  });

  it.each([
    [true, "light", "light"],
    [true, "system", "system"],
    [true, "dark", "dark"],
    [true, undefined, "dark"],
    [false, "light", "app"],
  ])("separate mode %s over the interface's %s gives %s", (on, themeMode, expected) => {
    expect(separateColorMode(on, themeMode)).toBe(expected);
  });

  it("shows the cache size only once measured", () => {
    expect(clearCacheLabel(null)).toBe("Clear cache");
    expect(clearCacheLabel("12 MB")).toBe("Clear cache (12 MB)");
  });
});
