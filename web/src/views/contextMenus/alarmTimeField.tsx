// A typed time ("fri 3pm", "in 2 days") with its live preview: the time it
// names followed by "↵", or a hint at what the field understands.
import { useState } from "react";
import { timePreview } from "../../model/alarms";
import type { FieldEntry } from "./entries";
import type { EntryRunner } from "./MenuEntries";

type Props = { entry: FieldEntry & { timePreview: { firstDay: number } }; runner: EntryRunner; now?: () => number };

export function AlarmTimeField({ entry, runner, now = Date.now }: Props) {
  const [text, setText] = useState("");
  const preview = timePreview(text, now(), entry.timePreview.firstDay);
  const submit = () => {
    if (preview.at !== null) runner.choose(entry.submit, false, text.trim());
  };
  return (
    <div className="context-menu-time-field">
      <input
        className="context-menu-field"
        aria-label={entry.label}
        placeholder={entry.placeholder}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.nativeEvent.isComposing) return;
          if (event.key === "Enter") {
            event.preventDefault();
            submit();
          } else if (event.key === "Escape") {
            // Leaves the field; the menu stays.
            event.preventDefault();
            event.stopPropagation();
            event.currentTarget.blur();
          }
        }}
      />
      <button type="button" className="context-menu-time-preview" disabled={preview.at === null} onClick={submit}>
        {preview.label}
      </button>
    </div>
  );
}
