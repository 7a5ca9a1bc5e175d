// The "Organize Projects" dialog: where each Folder linked to several
// Projects goes, or what organizing will do, and the work's status while it runs.
import { useState } from "react";
import { DialogOverlay } from "../../ui/DialogOverlay";
import type { ProjectChoice } from "../../model/projectLayout";
import { organizeSummary, PREPARING, type Choices } from "./organizeProjects";
import type { planFor } from "./organizeProjects";

export interface OrganizeDialogProps {
  plan(choices: Choices): ReturnType<typeof planFor>;
  projects: readonly { id: string; name: string }[];
  status: string;
  /** Why organizing was refused or failed; shown under the text. */
  error?: string | null;
  onOrganize(choices: Choices): Promise<boolean>;
  onCancel(): void;
}

export function OrganizeDialog({ plan, projects, status, error, onOrganize, onCancel }: OrganizeDialogProps) {
  const [choices, setChoices] = useState<Record<string, string | null>>({});
  const [busy, setBusy] = useState(false);
  // The Folders to choose for stay listed while the user chooses.
  const [toChoose] = useState<ProjectChoice[]>(() => {
    const first = plan({});
    return first?.kind === "needs-project-choice" ? first.choices : [];
  });
  const current = plan(choices);
  const ready = current?.kind === "ready" ? current : null;
  const organize = async () => {
    setBusy(true);
    if (!(await onOrganize(choices))) setBusy(false);
  };
  return (
    <DialogOverlay aria-label="Organize Projects" className="organize-projects-dialog" busy={busy} onRequestClose={onCancel}>
      <h2>Organize Projects</h2>
      {toChoose.length > 0 ? (
        <>
          <p>Choose one Project for each Folder that was previously connected to more than one Project.</p>
          {toChoose.map((choice) => (
            <label key={choice.groupId}>
              {choice.groupName}
              <select
                aria-label={`Project for ${choice.groupName}`}
                value={choice.groupId in choices ? (choices[choice.groupId] ?? "") : "choose"}
                disabled={busy}
                onChange={(e) => setChoices((c) => ({ ...c, [choice.groupId]: e.target.value === "" ? null : e.target.value }))}
              >
                <option value="choose" disabled>Choose Project…</option>
                <option value="">Velmar</option>
                {projects.map((p) => (
                  <option key={p.id} value={p.id}>{p.name}</option>
                ))}
              </select>
            </label>
          ))}
        </>
      ) : ready ? (
        <p>{organizeSummary(ready)}</p>
      ) : null}
      <p>Nothing changes until you choose Organize. Links typed directly in notes stay exactly as written.</p>
      {error ? <p className="dialog-error" role="alert">{error}</p> : null}
      {busy ? <p role="status">{status || PREPARING}</p> : null}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" disabled={busy} onClick={onCancel}>Cancel</button>
        <button type="button" className="dialog-button dialog-button--primary" disabled={busy || !ready} onClick={() => void organize()}>
          {busy ? status || PREPARING : "Organize"}
        </button>
      </div>
    </DialogOverlay>
  );
}
