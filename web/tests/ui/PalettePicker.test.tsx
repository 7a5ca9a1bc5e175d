import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PalettePicker } from "../../src/ui";
import type { PaletteId } from "../../src/model/theme";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let onChange: ReturnType<typeof vi.fn<(palette: PaletteId) => void>>;

beforeEach(() => {
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  onChange = vi.fn();
  act(() => root.render(<PalettePicker owner="Notes" value="ocean" onChange={onChange} />));
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const button = () => host.querySelector<HTMLButtonElement>('button[aria-label="Notes palette"]')!;
const list = () => host.querySelector<HTMLElement>('[aria-label="Notes palette options"]');
const press = (target: Element, key: string) => act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
const focusedLabel = () => (document.activeElement as HTMLElement).querySelector(".palette-picker__label")?.textContent;

describe("palette picker", () => {
  it("shows the current palette with its seven dots", () => {
    expect(button().textContent).toBe("Ocean");
    const dots = button().querySelectorAll<HTMLElement>(".palette-picker__dot");
    expect(dots).toHaveLength(7);
    const probe = document.createElement("span");
    probe.style.background = "oklch(62% 0.13 175)"; // jsdom writes oklch in its own normal form
    expect(dots[0]!.style.background).toBe(probe.style.background);
  });

  it.each([
    ["ArrowDown", "Forest"],
    ["ArrowUp", "Warm"],
    ["Home", "Spectrum"],
    ["End", "Candy"],
  ])("opens on Down and focuses the current palette; %s moves to %s", (key, expected) => {
    press(button(), "ArrowDown");
    expect(list()).not.toBeNull();
    expect(focusedLabel()).toBe("Ocean");
    press(document.activeElement!, key);
    expect(focusedLabel()).toBe(expected);
  });

  it("wraps around at both ends", () => {
    press(button(), "ArrowDown");
    press(document.activeElement!, "End");
    press(document.activeElement!, "ArrowDown");
    expect(focusedLabel()).toBe("Spectrum");
    press(document.activeElement!, "ArrowUp");
    expect(focusedLabel()).toBe("Candy");
  });

  it("chooses with Enter, closes and returns focus to the button", () => {
    press(button(), "ArrowUp");
    press(document.activeElement!, "ArrowDown");
    press(document.activeElement!, "Enter");
    expect(onChange).toHaveBeenCalledWith("forest");
    expect(list()).toBeNull();
    expect(document.activeElement).toBe(button());
  });

  it("closes on Escape without choosing, and on a press outside", () => {
    press(button(), "ArrowDown");
    press(document.activeElement!, "Escape");
    expect(list()).toBeNull();
    expect(document.activeElement).toBe(button());
    act(() => button().click());
    expect(list()).not.toBeNull();
    act(() => void document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(list()).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });
});
