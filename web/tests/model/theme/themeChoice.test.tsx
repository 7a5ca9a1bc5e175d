import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyStoredTheme, readStoredTheme, resolveTheme, useAppTheme, type ThemeId, type ThemeMode } from "../../../src/model/theme";
import { mount, type Mounted } from "../../ui/dom";

/** A system appearance the test can switch. */
function fakeSystemAppearance(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  vi.stubGlobal("matchMedia", () => query);
  return (next: boolean) => {
    dark = next;
    act(() => listeners.forEach((listener) => listener()));
  };
}

let mounted: Mounted | undefined;
beforeEach(() => localStorage.clear());
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.unstubAllGlobals();
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.removeAttribute("data-app-theme");
});

function Themed({ mode, themeId }: { mode: ThemeMode; themeId: ThemeId }) {
  return <span>{useAppTheme(mode, themeId)}</span>;
}

const root = document.documentElement;

describe("theme", () => {
  it.each([
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["system", true, "dark"],
    ["system", false, "light"],
  ] as const)("%s with a dark system %s resolves to %s", (mode, dark, expected) => {
    expect(resolveTheme(mode, dark)).toBe(expected);
  });

  it("follows the system appearance live in system mode", () => {
    const setSystemDark = fakeSystemAppearance(false);
    mounted = mount(<Themed mode="system" themeId="editorial" />);
    expect([root.dataset.theme, root.dataset.appTheme, root.style.colorScheme]).toEqual(["light", "editorial", "light"]);
    setSystemDark(true);
    expect([root.dataset.theme, root.style.colorScheme, mounted.host.textContent]).toEqual(["dark", "dark", "dark"]);
    expect([localStorage.getItem("velmar-theme"), localStorage.getItem("velmar-app-theme")]).toEqual(["system", "editorial"]);
  });

  it("stays on a fixed mode whatever the system does", () => {
    const setSystemDark = fakeSystemAppearance(true);
    mounted = mount(<Themed mode="light" themeId="classic" />);
    setSystemDark(false);
    setSystemDark(true);
    expect(root.dataset.theme).toBe("light");
  });

  it("carries on when the local storage refuses", () => {
    fakeSystemAppearance(false);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    mounted = mount(<Themed mode="dark" themeId="minimal" />);
    expect(root.dataset.appTheme).toBe("minimal");
  });

  it.each([
    [null, null, { mode: "dark", themeId: "classic" }],
    ["light", "editorial", { mode: "light", themeId: "editorial" }],
    ["purple", "fancy", { mode: "dark", themeId: "classic" }],
  ])("reads the stored %s / %s for the first paint", (mode, themeId, expected) => {
    if (mode) localStorage.setItem("velmar-theme", mode);
    if (themeId) localStorage.setItem("velmar-app-theme", themeId);
    expect(readStoredTheme()).toEqual(expected);
  });

  it("applies the stored theme before the interface renders", () => {
    fakeSystemAppearance(true);
    localStorage.setItem("velmar-theme", "system");
    localStorage.setItem("velmar-app-theme", "minimal");
    applyStoredTheme();
    expect([root.dataset.theme, root.dataset.appTheme]).toEqual(["dark", "minimal"]);
  });
});
