// Start-up's marker check as the frame runs it: the layout model decides
// what moved, this prepares the app-state text that adopts it.
import { encodeAppState } from "../../model/appState";
import { reconcileMarkerScan } from "../../model/projectLayout";
import { adoptionNotice, type MarkerReconciler } from "../layoutStartup";

export const reconcileMarkers: MarkerReconciler = (scan, data, library, envelope) => {
  const found = reconcileMarkerScan(scan, data, library);
  const plain = { conflicts: found.conflicts, leftAsPlain: found.leftAsPlain, adoption: null };
  if (!found.nextData) return plain;
  const encoded = encodeAppState(found.nextData, envelope);
  const adopted = found.added.map((entry) => ({ kind: entry.kind, name: entry.name }));
  const added = adoptionNotice(adopted);
  if (encoded.kind !== "prepared") return { ...plain, conflicts: [encoded.diagnostics[0]?.message ?? "The adopted app state could not be prepared safely."] };
  return {
    ...plain,
    adoption: {
      expectedRootEntryToken: found.rootEntryToken,
      appStateText: encoded.text,
      adopted,
      notices: [...found.notices.map((notice) => notice.message), ...(added ? [added] : [])],
      // Bodies are never rewritten; start-up does not read them to count references.
      unchangedBodyReferences: 0,
    },
  };
};
