// The documents a creation draws on: the owner always first and always
// chosen, at most twenty in all.
import { MAX_SOURCE_PATHS } from "../../model/canvas";
import type { Presentation } from "./canvasTexts";

/** Other documents offered beside the owner. */
const MAX_OFFERED = 99;

const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1).replace(/\.(md|markdown)$/i, "");

export interface SourceDocumentsProps {
  presentation: Presentation;
  ownerPath: string;
  documents: readonly string[];
  chosen: readonly string[];
  disabled: boolean;
  onChange(paths: string[]): void;
}

export function SourceDocuments({ presentation, ownerPath, documents, chosen, disabled, onChange }: SourceDocumentsProps) {
  const offered = [...new Set(documents)].filter((path) => path !== ownerPath).slice(0, MAX_OFFERED);
  const full = chosen.length >= MAX_SOURCE_PATHS;
  const toggle = (path: string, on: boolean) => onChange(on ? [...chosen, path] : chosen.filter((each) => each !== path));
  const rows = (
    <ul className="canvas-sources">
      <li>
        <label>
          <input type="checkbox" checked disabled />
          {nameOf(ownerPath)} <span className="canvas-source-primary">Primary</span>
        </label>
      </li>
      {offered.map((path) => {
        const on = chosen.includes(path);
        return (
          <li key={path}>
            <label title={path}>
              <input type="checkbox" checked={on} disabled={disabled || (!on && full)} onChange={(event) => toggle(path, event.target.checked)} />
              {nameOf(path)}
            </label>
          </li>
        );
      })}
    </ul>
  );
  return presentation === "workspace" ? (
    <details className="canvas-sources-box">
      <summary>{`Source documents · ${chosen.length}`}</summary>
      {rows}
    </details>
  ) : (
    <fieldset className="canvas-sources-box">
      <legend>Source documents</legend>
      {rows}
    </fieldset>
  );
}
