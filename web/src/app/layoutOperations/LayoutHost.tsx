// What the layout operations show: the "Updating Project folders" overlay
// while one runs, the Rename dialog of a Project or Folder, the dialogs of
// new Folders and document moves, and those of opening folders and planning
// a document.
import { memo, useState } from "react";
import { DialogOverlay } from "../../ui/DialogOverlay";
import { useCell } from "../../views/sidebar/useCell";
import type { FrameLayout } from "./frameLayout";
import { ConfirmMoveDialog, NameUsedDialog, NewFolderDialog } from "./LayoutDialogs";
import { OrganizeDialog } from "./OrganizeDialog";
import { AddToPlannerDialog, OpenFolderDialog } from "./AddingDialogs";
import { planFor } from "./organizeProjects";
import { projectsOf } from "./layoutRecords";

export function LayoutOperationOverlay() {
  return (
    <div className="dialog-overlay">
      <div className="dialog project-layout-operation-dialog" role="dialog" aria-modal="true" aria-label="Updating Project folders">
        <p>Updating Project folders…</p>
        <p>Keeping files, links, and Boards together.</p>
      </div>
    </div>
  );
}

/** The Rename dialog ("Folder", the name, Rename and Cancel); Enter renames. */
export function RenameDialog({ kind, name, onRename, onCancel }: { kind: "Folder" | "File"; name: string; onRename(name: string): void; onCancel(): void }) {
  const [value, setValue] = useState(name);
  return (
    <DialogOverlay aria-label="Rename" className="layout-rename-dialog" onRequestClose={onCancel}>
      <h2>Rename</h2>
      <label>
        {kind}
        <input
          autoFocus
          value={value}
          onChange={(event) => setValue(event.target.value)}
          onFocus={(event) => {
            const dot = event.target.value.lastIndexOf(".");
            event.target.setSelectionRange(0, dot > 0 ? dot : event.target.value.length);
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              onRename(value);
            }
          }}
        />
      </label>
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="dialog-button dialog-button--primary" onClick={() => onRename(value)}>
          Rename
        </button>
      </div>
    </DialogOverlay>
  );
}

export const LayoutHost = memo(function LayoutHost({ layout, state, library }: { layout: FrameLayout; state(): Record<string, unknown>; library(): string | null }) {
  const running = useCell(layout.running);
  const renaming = useCell(layout.renaming);
  const confirming = useCell(layout.confirming.cell);
  const naming = useCell(layout.naming.cell);
  const newFolder = useCell(layout.newFolder);
  const organizing = useCell(layout.organizing);
  const organizeStatus = useCell(layout.organize.status);
  const organizeError = useCell(layout.organize.error);
  const openingFolders = useCell(layout.openingFolders.cell);
  const planningFile = useCell(layout.planningFile.cell);
  return (
    <>
      {openingFolders ? <OpenFolderDialog paths={openingFolders.question} onAnswer={openingFolders.answer} /> : null}
      {planningFile ? <AddToPlannerDialog path={planningFile.question} onAnswer={planningFile.answer} /> : null}
      {organizing ? (
        <OrganizeDialog
          plan={(choices) => planFor(state(), library() ?? "", choices)}
          projects={projectsOf(state())}
          status={organizeStatus}
          error={organizeError}
          onCancel={() => {
            layout.organize.error.update(() => null);
            layout.dismissOrganize();
          }}
          onOrganize={(choices) => layout.organize.organize(choices)}
        />
      ) : null}
      {newFolder ? (
        <NewFolderDialog
          parentName={newFolder.parentName}
          onCancel={() => layout.newFolder.update(() => null)}
          onCreate={async (name) => {
            layout.newFolder.update(() => null);
            return layout.createFolder(name, newFolder);
          }}
        />
      ) : null}
      {confirming ? <ConfirmMoveDialog message={confirming.question} onAnswer={confirming.answer} /> : null}
      {naming ? <NameUsedDialog request={naming.question} onAnswer={naming.answer} /> : null}
      {renaming ? (
        <RenameDialog
          kind="Folder"
          name={renaming.name}
          onCancel={() => layout.renaming.update(() => null)}
          onRename={(name) => {
            layout.renaming.update(() => null);
            if (renaming.kind === "project") void layout.operations.renameProject(renaming.id, name);
            else void layout.operations.renameFolder(renaming.id, name);
          }}
        />
      ) : null}
      {running && !organizing ? <LayoutOperationOverlay /> : null}
    </>
  );
});
