// A note's or task's text edited in place.
import { useRef, useState } from "react";
import { inlineEditEnd, inlineEndOf, type InlineEnd, type InlineKind } from "./inlineEdit";

export function InlineEditor({ kind, initial, height, onSave, onDone }: { kind: InlineKind; initial: string; height?: number; onSave: (text: string) => void; onDone: () => void }) {
  const [text, setText] = useState(initial);
  const ended = useRef(false);
  const end = (how: InlineEnd, value: string) => {
    const outcome = inlineEditEnd(kind, how, value);
    if (!outcome || ended.current) return outcome !== null;
    ended.current = true;
    if (outcome.save && value !== initial) onSave(value);
    onDone();
    return true;
  };
  return (
    <textarea
      className={`panel-inline-editor panel-inline-editor--${kind}`}
      aria-label={kind === "note" ? "Edit note" : "Edit task"}
      rows={kind === "note" ? 5 : 2}
      style={height ? { minHeight: height } : undefined}
      value={text}
      autoFocus
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        const how = inlineEndOf({ ...event, isComposing: event.nativeEvent.isComposing });
        if (how && end(how, text)) {
          event.preventDefault();
          event.stopPropagation();
        }
      }}
      onBlur={() => end("blur", text)}
    />
  );
}
