import { memo, useCallback, useRef } from "react";
import "./outline.css";
import { OutlinePages } from "./OutlinePages";
import type { OutlinePanelProps } from "./outlinePanelProps";

export type { OutlinePanelProps };

/** Indent of a heading row in the plain outline. */
export const headingIndent = (level: number) => 8 + 12 * (level - 1);

export function OutlinePanel(props: OutlinePanelProps) {
  return (
    <nav className="outline-panel" aria-label="Outline">
      <div className="outline-panel__header">
        <span className="outline-panel__title">Outline</span>
        <button type="button" className="outline-panel__close" aria-label="Close outline" title="Close outline" onClick={props.onClose}>
          ×
        </button>
      </div>
      {props.pagesEnabled ? <OutlinePages {...props} /> : <HeadingList headings={props.headings} onScrollToPos={props.onScrollToPos} />}
    </nav>
  );
}

// Rows are keyed by their place in the list and drawn again only when their
// own level or text changes: typing shifts the positions of every heading
// after the caret, which redrew a long document's whole outline each pause.
function HeadingList({ headings, onScrollToPos }: Pick<OutlinePanelProps, "headings" | "onScrollToPos">) {
  const latest = useRef({ headings, onScrollToPos });
  latest.current = { headings, onScrollToPos };
  const pick = useCallback((index: number) => {
    const heading = latest.current.headings[index];
    if (heading) latest.current.onScrollToPos(heading.pos);
  }, []);
  if (headings.length === 0) return <p className="outline-empty">No headings</p>;
  return (
    <ul className="outline-headings">
      {headings.map((heading, index) => (
        <HeadingRow key={index} index={index} level={heading.level} text={heading.text} onPick={pick} />
      ))}
    </ul>
  );
}

const HeadingRow = memo(function HeadingRow({ index, level, text, onPick }: { index: number; level: number; text: string; onPick: (index: number) => void }) {
  return (
    <li>
      <button type="button" className="outline-heading" style={{ paddingLeft: headingIndent(level) }} onClick={() => onPick(index)}>
        <span className="outline-heading__tag">H{level}</span>
        <span className="outline-heading__text">{text}</span>
      </button>
    </li>
  );
});
