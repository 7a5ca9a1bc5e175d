// Start-up's layout steps: settle interrupted layout transactions, then, for
// an organized library, compare the folder markers with the saved layout.
// Adopting markers never rewrites a document body: references to old paths
// are only counted and reported.
import { decodeAppState, type AppStateEnvelope } from "../model/appState";
import { asNativeError } from "../platform/native";
import type { LoadedState } from "./loadedState";
import { storeBodyLinkWarning, storeReloadNotice } from "./sessionNotices";

export const LAYOUT_RECOVERY_FAILED = "An interrupted file move couldn't be finished. Nothing else was changed, and saving settings is paused.";
export const MARKERS_NEED_REPAIR = "Project folders need repair. Nothing was changed, and automatic file updates are paused.";
export const MARKERS_UNVERIFIED = "Project folders could not be verified. Nothing was changed, and automatic file updates are paused.";

// Codes that mean the step does not apply here (folder gone, not granted, or not in this build).
const SKIPPED_CODES = new Set(["missing", "access_denied", "invalid_path", "unsupported"]);

export interface LayoutStartupClient {
  recoverProjectLayoutTransactions(rootPath: string): Promise<unknown>;
  scanProjectLayoutMarkers(rootPath: string): Promise<unknown>;
  adoptProjectLayoutPathsV1(args: {
    rootPath: string;
    expectedRootEntryToken: string;
    documentWrites: unknown[];
    expectedAppStateRevision: string;
    appStateText: string;
  }): Promise<unknown>;
  rememberTextRevision(path: string, revision: string): void;
}

export interface MarkerAdoption {
  expectedRootEntryToken: string;
  appStateText: string;
  adopted: { kind: "Project" | "Folder"; name: string }[];
  /** The texts that say where each moved Project or Folder was found; they replace the summary. */
  notices?: string[];
  /** References to old paths typed in document bodies, left as written. */
  unchangedBodyReferences: number;
}

export interface MarkerOutcome {
  /** Texts of conflicts that need the user's repair; any makes the workspace freeze. */
  conflicts: string[];
  /** Markers made outside Velmar that were left as plain folders, one reason each. */
  leftAsPlain: string[];
  adoption: MarkerAdoption | null;
}

/** Compares a marker scan with the saved layout; the comparison rules live with the layout model. */
export type MarkerReconciler = (scan: unknown, data: Record<string, unknown>, library: string, envelope: AppStateEnvelope | null) => MarkerOutcome;

interface LayoutFrame {
  pauseSaving(): void;
  enterRepair(): void;
  showErrorToast(message: string): void;
}

function isUnder(path: string, root: string): boolean {
  const base = root.replace(/\/+$/, "");
  return path === base || path.startsWith(`${base}/`);
}

export function adoptionNotice(adopted: MarkerAdoption["adopted"]): string | null {
  if (adopted.length === 0) return null;
  return `Added the ${adopted.map((item) => `${item.kind} “${item.name}”`).join(", ")}, made outside Velmar.`;
}

export async function settleLayoutWork(args: {
  client: LayoutStartupClient;
  frame: LayoutFrame;
  state: LoadedState;
  library: string | null;
  reconcile?: MarkerReconciler;
  step: () => void;
  appStatePath?: string;
}): Promise<LoadedState | null> {
  const { client, frame, state, library, step } = args;
  const data = state.data;
  const roots = library ? [library] : [];
  const current = typeof data?.currentFolder === "string" ? data.currentFolder : null;
  if (current && (!library || !isUnder(current, library))) roots.push(current);
  for (const root of roots) {
    try {
      await client.recoverProjectLayoutTransactions(root);
    } catch (error) {
      const native = asNativeError(error);
      if (SKIPPED_CODES.has(native.code)) {
        console.info(`Layout recovery skipped for ${root}:`, native.message);
      } else {
        console.error("Failed to recover interrupted layout work:", error);
        frame.pauseSaving();
        frame.showErrorToast(LAYOUT_RECOVERY_FAILED);
      }
    }
    step();
  }

  const layout = data?.projectLayout;
  const organized = typeof layout === "object" && layout !== null && (layout as { migrationStatus?: unknown }).migrationStatus === "organized";
  if (!library || !data || !state.revision || !organized || (state.kind !== "current" && state.kind !== "migrated")) return null;
  try {
    let scan: unknown;
    try {
      scan = await client.scanProjectLayoutMarkers(library);
    } catch (error) {
      const native = asNativeError(error);
      if (!SKIPPED_CODES.has(native.code)) throw error;
      console.info("Marker scan skipped:", native.message);
      return null;
    }
    step();
    if (!args.reconcile) return null;
    const outcome = args.reconcile(scan, data, library, state.envelope);
    if (outcome.leftAsPlain.length > 0) console.info("Markers made outside Velmar were left as plain folders:", outcome.leftAsPlain);
    if (outcome.conflicts.length > 0) {
      console.error("Project-layout marker repair is required:", outcome.conflicts);
      frame.enterRepair();
      frame.pauseSaving();
      frame.showErrorToast(MARKERS_NEED_REPAIR);
      return null;
    }
    const adoption = outcome.adoption;
    if (!adoption || !args.appStatePath) return null;
    const result = (await client.adoptProjectLayoutPathsV1({
      rootPath: library,
      expectedRootEntryToken: adoption.expectedRootEntryToken,
      documentWrites: [],
      expectedAppStateRevision: state.revision,
      appStateText: adoption.appStateText,
    })) as { appStateRevision?: unknown } | null;
    if (typeof result?.appStateRevision === "string") client.rememberTextRevision(args.appStatePath, result.appStateRevision);
    const notice = adoption.notices && adoption.notices.length > 0 ? adoption.notices.join(" ") : adoptionNotice(adoption.adopted);
    if (notice) storeReloadNotice(notice);
    storeBodyLinkWarning(adoption.unchangedBodyReferences);
    return adoptedState(adoption.appStateText, result?.appStateRevision);
  } catch (error) {
    if (error instanceof Error && error.name === "StartupCancelled") throw error;
    console.error("Project-layout marker check failed:", error);
    frame.enterRepair();
    frame.pauseSaving();
    frame.showErrorToast(MARKERS_UNVERIFIED);
  }
  return null;
}

/** The committed state, which start-up applies in place of the one it read before the adoption. */
function adoptedState(text: string, revision: unknown): LoadedState | null {
  if (typeof revision !== "string") return null;
  const decoded = decodeAppState(text);
  if (decoded.kind !== "current") return null;
  return { kind: "current", data: decoded.data, envelope: decoded.envelope, revision };
}
