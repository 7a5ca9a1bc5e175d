// The small controls every settings section is made of.
import { useId, type ReactNode } from "react";
import type { CheckState } from "../../model/backups";

export function Section({ title, children }: { title: string; children: ReactNode }) {
  const id = useId();
  return (
    <section className="settings-section" aria-labelledby={id}>
      <h3 className="settings-section-title" id={id}>
        {title}
      </h3>
      {children}
    </section>
  );
}

export function Row({ label, description, children }: { label: string; description?: string; children: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <div className="settings-row-label">{label}</div>
        {description ? <div className="settings-row-description">{description}</div> : null}
      </div>
      <div className="settings-row-control">{children}</div>
    </div>
  );
}

/** A switch that toggles on click, Enter and Space (a button does all three). */
export function Switch({ label, checked, disabled, onChange }: { label: string; checked: boolean; disabled?: boolean; onChange: (next: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={`settings-switch${checked ? " settings-switch--on" : ""}`}
      onClick={() => onChange(!checked)}
    >
      <span className="settings-switch-knob" />
    </button>
  );
}

export function SwitchRow(props: { label: string; description?: string; checked: boolean; disabled?: boolean; onChange: (next: boolean) => void }) {
  return (
    <Row label={props.label} description={props.description}>
      <Switch label={props.label} checked={props.checked} disabled={props.disabled} onChange={props.onChange} />
    </Row>
  );
}

export function SelectRow<V extends string | number>(props: {
  label: string;
  description?: string;
  value: V;
  options: readonly { value: V; label: string }[];
  disabled?: boolean;
  onChange: (value: V) => void;
}) {
  return (
    <Row label={props.label} description={props.description}>
      <select
        aria-label={props.label}
        value={String(props.value)}
        disabled={props.disabled}
        onChange={(event) => {
          const chosen = props.options.find((option) => String(option.value) === event.target.value);
          if (chosen) props.onChange(chosen.value);
        }}
      >
        {props.options.map((option) => (
          <option key={String(option.value)} value={String(option.value)}>
            {option.label}
          </option>
        ))}
      </select>
    </Row>
  );
}

/** A checkbox that also shows "some of these", for a folder or a whole list. */
export function Checkbox({ state, label, onToggle }: { state: CheckState; label: string; onToggle(): void }) {
  return (
    <input
      type="checkbox"
      aria-label={label}
      checked={state === "checked"}
      ref={(element) => {
        if (element) element.indeterminate = state === "indeterminate";
      }}
      onChange={onToggle}
    />
  );
}
