import { describe, expect, it } from "vitest";
import { applyColorVariables, colorVariables, paletteColors, PALETTES } from "../../../src/model/theme";

describe("item colour variables", () => {
  it.each([
    // palette, vibrancy, theme, owner, variable, value
    ["spectrum", 55, "dark", "note", "--note-color-red", "oklch(37.02% 0.077 25)"],
    ["spectrum", 55, "dark", "note", "--note-color-red-hover", "oklch(39.52% 0.077 25)"],
    ["spectrum", 0, "light", "task", "--task-color-purple", "oklch(95.00% 0.018 310)"],
    ["spectrum", 0, "light", "task", "--task-color-purple-hover", "oklch(92.50% 0.018 310)"],
    ["ocean", 100, "dark", "note", "--note-color-blue", "oklch(39.50% 0.120 260)"],
    ["ocean", 100, "light", "note", "--note-color-teal", "oklch(89.00% 0.090 240)"],
    ["candy", 250, "dark", "note", "--note-color-red", "oklch(39.50% 0.120 345)"], // clamped to 100
    ["candy", -5, "dark", "note", "--note-color-red", "oklch(34.00% 0.025 345)"], // clamped to 0
    ["no-such-palette", 55, "dark", "note", "--note-color-red", "oklch(37.02% 0.077 25)"],
  ] as const)("%s at %i in %s gives %s %s", (palette, vibrancy, theme, owner, name, value) => {
    expect(colorVariables(palette, vibrancy, theme, owner)[name]).toBe(value);
  });

  it("defines a colour and a hover colour for each of the seven slots", () => {
    const names = Object.keys(colorVariables("warm", 40, "light"));
    expect(names).toHaveLength(14);
    expect(names.every((name) => name.startsWith("--note-color-"))).toBe(true);
    expect(names).not.toContain("--note-color-neutral");
  });

  it("has ten palettes of seven distinct slots in the item colour order", () => {
    expect(PALETTES.map((palette) => palette.id)).toEqual(["spectrum", "cool", "warm", "ocean", "forest", "sunset", "berry", "lavender", "citrus", "candy"]);
    for (const palette of PALETTES) {
      expect(palette.slots.map((slot) => slot.slot)).toEqual(["red", "orange", "yellow", "green", "teal", "blue", "purple"]);
    }
    expect(paletteColors("berry")[6]).toEqual({ slot: "purple", label: "Plum", hue: 345 });
  });
});

describe("applying colour variables", () => {
  it("sets task colours on the element it is given, leaving the document root alone", () => {
    const panel = document.createElement("div");
    applyColorVariables(colorVariables("spectrum", 55, "dark", "task"), panel);
    expect(panel.style.getPropertyValue("--task-color-red")).toBe("oklch(37.02% 0.077 25)");
    expect(document.documentElement.style.getPropertyValue("--task-color-red")).toBe("");
  });
});
