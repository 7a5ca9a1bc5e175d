// @vitest-environment node
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { colorVariables } from "../../../src/model/theme";

const css = readFileSync(resolve(import.meta.dirname, "../../../src/model/theme/theme.css"), "utf8");

// The effective variables for a theme and look, cascading the rule blocks in order.
function variables(theme: "dark" | "light", look: "default" | "editorial" | "minimal"): Record<string, string> {
  const result: Record<string, string> = {};
  for (const [, selector, body] of css.replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/([^{}]+)\{([^}]*)\}/g)) {
    const needs = [...selector!.matchAll(/\[data-([a-z-]+)="([a-z]+)"\]/g)].map(([, name, value]) => [name, value]);
    const applies = needs.every(([name, value]) => (name === "theme" ? value === theme : value === look));
    if (!applies) continue;
    for (const [, name, value] of body!.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) result[name!] = value!.trim();
  }
  return result;
}

const looks = [
  ["dark", "default"],
  ["light", "default"],
  ["dark", "editorial"],
  ["light", "editorial"],
  ["dark", "minimal"],
  ["light", "minimal"],
] as const;

describe("theme variables", () => {
  it.each([
    // variable, dark, light, editorial dark, editorial light
    ["--surface-app", "#181819", "#eeefeb", "#171613", "#e9e3d9"],
    ["--surface-panel", "#212122", "#f7f7f3", "#201e1a", "#f4efe6"],
    ["--surface-panel-header", "#262627", "#e6e8e3", "#292620", "#e4ddd1"],
    ["--surface-raised", "#2b2b2c", "#fcfcf9", "#302d27", "#fbf7ef"],
    ["--surface-page", "#202021", "#fffdf8", "#26231e", "#fffaf0"],
    ["--editor-canvas", "#1e1e1e", "#f4f3ee", "#1b1916", "#eee8de"],
    ["--text-strong", "#eeeeee", "#222622", "#f1ebe1", "#2c261f"],
    ["--text-primary", "#d4d4d4", "#343934", "#ddd5c9", "#40382f"],
    ["--text-muted", "#747474", "#6d756e", "#81796e", "#776d62"],
    ["--text-link", "#4fc3f7", "#176f9f", "#4fc3f7", "#176f9f"],
    ["--danger-text", "#f47067", "#b63d49", "#f47067", "#b63d49"],
    ["--success", "#3fb950", "#2d7a40", "#3fb950", "#2d7a40"],
    ["--accent", "#007acc", "#007acc", "#007acc", "#007acc"],
    ["--radius-panel", "8px", "8px", "15px", "15px"],
  ])("%s", (name, dark, light, editorialDark, editorialLight) => {
    expect([variables("dark", "default")[name], variables("light", "default")[name], variables("dark", "editorial")[name], variables("light", "editorial")[name]]).toEqual([
      dark,
      light,
      editorialDark,
      editorialLight,
    ]);
  });

  it("defines the same names in every look and theme, minimal adding its own", () => {
    const base = Object.keys(variables("dark", "default")).sort();
    expect(base).toHaveLength(83);
    for (const [theme, look] of looks) {
      const names = Object.keys(variables(theme, look)).filter((name) => !name.startsWith("--minimal-")).sort();
      expect(names).toEqual(base);
    }
    expect(Object.keys(variables("light", "minimal")).filter((name) => name.startsWith("--minimal-"))).toHaveLength(4);
  });

  it.each(["dark", "light"] as const)("gives the %s note colours the default palette and vibrancy", (theme) => {
    const defined = variables(theme, "default");
    for (const [name, value] of Object.entries(colorVariables("spectrum", 55, theme))) expect(defined[name]).toBe(value);
    expect(Object.keys(defined).some((name) => name.startsWith("--task-color-"))).toBe(false);
  });

  it("declares the colour scheme of each theme", () => {
    expect(css).toMatch(/:root\s*\{\s*color-scheme: dark;/);
    expect(css).toMatch(/:root\[data-theme="light"\]\s*\{\s*color-scheme: light;/);
  });
});
