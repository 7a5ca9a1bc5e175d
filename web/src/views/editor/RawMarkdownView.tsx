// The raw Markdown text area, with an optional coloured copy of the text behind it.
import { useLayoutEffect, useMemo, useRef, type KeyboardEvent, type Ref } from "react";
import { colorMarkdown } from "./rawColors";

export interface RawMarkdownViewProps {
  value: string;
  placeholder?: string;
  readOnly: boolean;
  markdownColors: boolean;
  colorMode: "dark" | "light";
  textareaRef: Ref<HTMLTextAreaElement>;
  onText: (text: string) => void;
  onKeyDown: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
  /** The text area goes while it holds the keyboard, with its caret at `caret`. */
  onLeaveWithKeyboard: (caret: number) => void;
}

export function RawMarkdownView({ value, placeholder, readOnly, markdownColors, colorMode, textareaRef, onText, onKeyDown, onLeaveWithKeyboard }: RawMarkdownViewProps) {
  const layer = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const leave = useRef(onLeaveWithKeyboard);
  leave.current = onLeaveWithKeyboard;
  // Runs before the text area leaves the page, while the focus still shows
  // whether the user was typing in it.
  useLayoutEffect(() => {
    const container = box.current;
    return () => {
      const area = container?.querySelector("textarea");
      if (area && document.activeElement === area) leave.current(area.selectionStart);
    };
  }, []);
  const runs = useMemo(() => (markdownColors ? colorMarkdown(value) : []), [markdownColors, value]);
  return (
    <div ref={box} className={`raw-markdown-editor markdown-raw-${colorMode}${markdownColors ? " markdown-raw-colored" : ""}`}>
      {markdownColors && (
        <div className="markdown-raw-colors" ref={layer} aria-hidden="true">
          {runs.map((run, index) => (run.color ? <span key={index} className={`md-${run.color}`}>{run.text}</span> : run.text))}
          {"\n"}
        </div>
      )}
      <textarea
        ref={textareaRef}
        className="markdown-raw-text"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder || "Markdown editor"}
        spellCheck={false}
        readOnly={readOnly}
        onChange={(event) => onText(event.target.value)}
        onKeyDown={onKeyDown}
        onScroll={(event) => {
          if (layer.current) {
            layer.current.scrollTop = event.currentTarget.scrollTop;
            layer.current.scrollLeft = event.currentTarget.scrollLeft;
          }
        }}
      />
    </div>
  );
}
