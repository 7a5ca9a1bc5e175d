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

function HeadingList({ headings, onScrollToPos }: Pick<OutlinePanelProps, "headings" | "onScrollToPos">) {
  if (headings.length === 0) return <p className="outline-empty">No headings</p>;
  return (
    <ul className="outline-headings">
      {headings.map((heading) => (
        <li key={heading.pos}>
          <button
            type="button"
            className="outline-heading"
            style={{ paddingLeft: headingIndent(heading.level) }}
            onClick={() => onScrollToPos(heading.pos)}
          >
            <span className="outline-heading__tag">H{heading.level}</span>
            <span className="outline-heading__text">{heading.text}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}
