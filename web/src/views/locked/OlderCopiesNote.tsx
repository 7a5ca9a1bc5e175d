import { useState } from "react";

export const OLDER_COPIES_NOTE = "Older copies in backups or a cloud drive may still be readable.";

const REMOVAL_STEPS = [
  "Backups: open your backup tool, find this file and delete its earlier copies.",
  "Dropbox, Google Drive and other cloud drives: delete the file’s earlier versions in its version history.",
  "Best: lock a document before you write anything sensitive in it.",
];

/** Locking protects a file from now on; this says where older readable copies may remain and how to remove them. */
export function OlderCopiesNote() {
  const [open, setOpen] = useState(false);
  return (
    <div className="locked-older-copies">
      <p>
        {OLDER_COPIES_NOTE}{" "}
        <button type="button" className="link-button" aria-expanded={open} onClick={() => setOpen((was) => !was)}>
          {open ? "Hide" : "How to remove them"}
        </button>
      </p>
      {open && (
        <ol>
          {REMOVAL_STEPS.map((step) => <li key={step}>{step}</li>)}
        </ol>
      )}
    </div>
  );
}
