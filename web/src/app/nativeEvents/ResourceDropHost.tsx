// What a drop of files from the system shows: the dialog asking how to add
// them, and the overlay while the core adds them.
import { memo } from "react";
import { ResourceDropDialog } from "../../views/outline";
import { useCell } from "../../views/sidebar/useCell";
import type { FrameResourceDrops } from "./frameResourceDrops";

export const ResourceDropHost = memo(function ResourceDropHost({ drops }: { drops: FrameResourceDrops }) {
  const choosing = useCell(drops.choosing.cell);
  const status = useCell(drops.overlay);
  return (
    <>
      {choosing ? <ResourceDropDialog filePath={choosing.question.documentPath} count={choosing.question.count} onChoose={choosing.answer} /> : null}
      {status ? (
        <div className="dialog-overlay">
          <div className="dialog resource-drop-progress" role="status" aria-live="polite">
            {status}
          </div>
        </div>
      ) : null}
    </>
  );
});
