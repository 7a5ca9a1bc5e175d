// "Import legacy Folder Boards": the Project's linked Folder boards to fold
// into its default board, with what each holds and what retiring it means.
import { useState } from "react";
import type { ConsolidationOffer } from "../../stores/boards/legacyImport";
import { DialogOverlay } from "../../ui";

const noun = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function importSummary(offer: ConsolidationOffer, chosen: ReadonlySet<string>): string {
  const sources = offer.sources.filter((s) => chosen.has(s.boardId));
  if (sources.length === 0) return "Select at least one Folder Board.";
  const cards = sources.reduce((sum, s) => sum + s.cardCount, 0);
  return `${noun(cards, "source card")} from ${noun(sources.length, "board")} will be checked for import. ${noun(sources.length, "board")} will then be retired from Board navigation.`;
}

export function LegacyImportDialog({ offer, onImport, onCancel }: { offer: ConsolidationOffer; onImport(sourceBoardIds: string[]): void; onCancel(): void }) {
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const toggle = (id: string) => setChosen((current) => {
    const next = new Set(current);
    if (!next.delete(id)) next.add(id);
    return next;
  });
  return (
    <DialogOverlay className="board-import-dialog" aria-label="Import legacy Folder Boards" onRequestClose={onCancel}>
      <h2 className="dialog-title">Import legacy Folder Boards</h2>
      <div className="dialog-message">
        {`Choose Folders to merge into ${offer.projectName} / ${offer.destinationBoardName}. Existing columns and cards stay in place; matching columns are combined and duplicates are skipped.`}
      </div>
      <div className="board-import-heading">{`Folder Boards in ${offer.projectName}`}</div>
      <ul className="board-import-sources">
        {offer.sources.map((source, index) => (
          <li key={source.boardId}>
            <label>
              <input type="checkbox" autoFocus={index === 0} checked={chosen.has(source.boardId)} onChange={() => toggle(source.boardId)} />
              <span>{source.boardName !== source.groupName ? `${source.groupName} · ${source.boardName}` : source.groupName}</span>
            </label>
            <div className="board-import-counts">{`${noun(source.cardCount, "card")} · ${noun(source.columnCount, "column")}`}</div>
            {source.sharedProjectNames.length > 0 && (
              <div className="board-import-warning">{`Shared with ${source.sharedProjectNames.join(", ")}; retirement hides this linked Board there too.`}</div>
            )}
            {source.plannerReferenceCount > 0 && (
              <div className="board-import-warning">
                {`Used by ${source.plannerReferenceCount} Planner ${source.plannerReferenceCount === 1 ? "reference" : "references"}; Planner keeps the exact link and can still open its retired recovery view.`}
              </div>
            )}
          </li>
        ))}
      </ul>
      <div className="board-import-summary" role="status">{importSummary(offer, chosen)}</div>
      <div className="dialog-message">Retirement is lossless: the original legacy Board data and IDs remain stored for Undo and recovery.</div>
      <div className="dialog-actions">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" disabled={chosen.size === 0} onClick={() => onImport(offer.sources.map((s) => s.boardId).filter((id) => chosen.has(id)))}>
          {chosen.size === 0 ? "Import selected boards" : `Import and retire ${noun(chosen.size, "board")}`}
        </button>
      </div>
    </DialogOverlay>
  );
}
