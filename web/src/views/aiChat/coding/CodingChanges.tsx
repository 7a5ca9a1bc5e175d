// The agent's changes in the project copy, fifty at a time, each with a box
// to choose it for applying and its old and new text side by side.
import { useState } from "react";
import type { CodingChange, CodingReview } from "./codingWorkspace";

export const CHANGES_PAGE = 50;

export interface CodingChangesProps {
  review: CodingReview;
  projectPath: string;
  chosen: ReadonlySet<string>;
  onChoose(path: string, chosen: boolean): void;
}

function ChangeText({ change }: { change: CodingChange }) {
  if (change.binary) return <p className="ai-chat-note">Binary change · review in your project tools before selecting.</p>;
  return (
    <>
      <div className="ai-coding-diff">
        <pre aria-label="Before">{change.before ?? "New file"}</pre>
        <pre aria-label="After">{change.after ?? "Deleted file"}</pre>
      </div>
      {change.truncated ? (
        <p className="ai-chat-note">Partial diff · only the first 16 KiB of each version is shown. Review the full file in your project tools before applying.</p>
      ) : null}
    </>
  );
}

export function CodingChanges({ review, projectPath, chosen, onChoose }: CodingChangesProps) {
  const [shown, setShown] = useState(CHANGES_PAGE);
  return (
    <div className="ai-coding-changes">
      <p className="ai-chat-note">{`${review.changes.length} changed files · select the files to apply to ${projectPath}`}</p>
      <ul>
        {review.changes.slice(0, shown).map((change) => (
          <li key={change.path}>
            <label>
              <input type="checkbox" checked={chosen.has(change.path)} onChange={(event) => onChoose(change.path, event.target.checked)} />
              {`${change.path} · ${change.kind}`}
            </label>
            <ChangeText change={change} />
          </li>
        ))}
      </ul>
      {review.changes.length > shown ? (
        <button type="button" onClick={() => setShown((n) => n + CHANGES_PAGE)}>
          Show more changes
        </button>
      ) : null}
    </div>
  );
}
