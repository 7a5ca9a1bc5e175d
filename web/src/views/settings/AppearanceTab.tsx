// The Appearance tab: theme, colour mode and the view animation.
import { Section, SelectRow } from "./controls";
import type { SettingsValues } from "./GeneralTab";

const THEMES = [
  { value: "classic", label: "Classic", description: "Velmar's current compact workspace." },
  { value: "editorial", label: "Editorial", description: "Airier chrome and a book-like writing canvas." },
  { value: "minimal", label: "Minimal", description: "One-plane chrome with focused workspace surfaces." },
] as const;

const pick = <T extends string>(value: unknown, options: readonly { value: T }[], fallback: T): T =>
  options.some((option) => option.value === value) ? (value as T) : fallback;

export function AppearanceTab({ settings, onChange }: SettingsValues) {
  const theme = pick(settings.themeId, THEMES, "classic");
  return (
    <Section title="Appearance">
      <div className="settings-row-label">Theme</div>
      <div role="radiogroup" aria-label="Theme" className="settings-theme-choices">
        {THEMES.map((option) => (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={theme === option.value}
            className={`settings-theme-choice${theme === option.value ? " settings-theme-choice--selected" : ""}`}
            onClick={() => onChange({ themeId: option.value })}
          >
            <span className="settings-row-label">{option.label}</span>
            <span className="settings-row-description">{option.description}</span>
          </button>
        ))}
      </div>
      <SelectRow
        label="Color mode"
        value={pick(settings.themeMode, MODES, "dark")}
        options={MODES}
        onChange={(value) => onChange({ themeMode: value })}
      />
      <SelectRow
        label="View animation"
        value={pick(settings.viewAnimation, ANIMATIONS, "none")}
        options={ANIMATIONS}
        onChange={(value) => onChange({ viewAnimation: value })}
      />
    </Section>
  );
}

const MODES = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "system", label: "System" },
] as const;
const ANIMATIONS = [
  { value: "none", label: "None" },
  { value: "slide-down", label: "Slide down" },
  { value: "fade", label: "Fade" },
] as const;
