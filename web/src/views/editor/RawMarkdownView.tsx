// The raw Markdown text area, with an optional coloured copy of the text behind it.
import { useMemo, useRef, type KeyboardEvent, type Ref } from "react";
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
}

export function RawMarkdownView({ value, placeholder, readOnly, markdownColors, colorMode, textareaRef, onText, onKeyDown }: RawMarkdownViewProps) {
  const layer = useRef<HTMLDivElement>(null);
  const runs = useMemo(() => (markdownColors ? colorMarkdown(value) : []), [markdownColors, value]);
  return (
    <div className={`raw-markdown-editor markdown-raw-${colorMode}${markdownColors ? " markdown-raw-colored" : ""}`}>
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
