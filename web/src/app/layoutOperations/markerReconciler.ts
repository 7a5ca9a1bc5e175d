// Start-up's marker check as the frame runs it: the layout model decides
// what moved, this prepares the app-state text that adopts it.
import { encodeAppState } from "../../model/appState";
import { reconcileMarkerScan } from "../../model/projectLayout";
import type { MarkerReconciler } from "../layoutStartup";

export const reconcileMarkers: MarkerReconciler = (scan, data, library, envelope) => {
  const found = reconcileMarkerScan(scan, data, library);
  const plain = { conflicts: found.conflicts, leftAsPlain: found.leftAsPlain, adoption: null };
  if (!found.nextData) return plain;
  const encoded = encodeAppState(found.nextData, envelope);
  if (encoded.kind !== "prepared") return { ...plain, conflicts: [encoded.diagnostics[0]?.message ?? "The adopted app state could not be prepared safely."] };
  return {
    ...plain,
    adoption: {
      expectedRootEntryToken: found.rootEntryToken,
      appStateText: encoded.text,
      adopted: found.notices.map((notice) => ({ kind: notice.kind, name: notice.id })),
      notices: found.notices.map((notice) => notice.message),
      // Bodies are never rewritten; start-up does not read them to count references.
      unchangedBodyReferences: 0,
    },
  };
};
