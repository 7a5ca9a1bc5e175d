// Shown above the editor while the current document is a conflict copy: the
// file it came from changed (or went away) outside Velmar and was left as it
// is, and typing is saved into the copy.
import { displayName } from "../stores/activation";

export const conflictCopyText = (copy: string, original: string) =>
  `You are editing ${displayName(copy)}, not ${displayName(original)}. ${displayName(original)} changed outside Velmar and was left as it is; your edits are saved in this copy.`;

export function ConflictCopyNotice({ copy, original, onOpenOriginal }: { copy: string; original: string; onOpenOriginal(path: string): void }) {
  return (
    <div className="conflict-copy-notice" role="status">
      <span>{conflictCopyText(copy, original)}</span>
      <button type="button" className="conflict-copy-notice__open" onClick={() => onOpenOriginal(original)}>
        Open {displayName(original)}
      </button>
    </div>
  );
}
