// Making sure a Folder's directory exists before documents are created in
// it or it is shown in the file manager. Once Projects are organized the
// Folder's marker vouches for its directory; before that the directory is
// the saved one, or a plain folder at the library root made on demand, where
// organizing expects it.
import { folderNameFor, parseMarkerScan, UNMANAGED_ENTRY } from "../../model/projectLayout";
import { joinPath } from "../../platform/paths";
import { storeReloadNotice } from "../sessionNotices";
import { foldersOf, isOrganized } from "./layoutRecords";
import { markerState, movedNotice, pendingMovedText, type LayoutClient } from "./runner";

type Rec = Record<string, unknown>;

export const FOLDER_NEEDS_REPAIR = "Project folders need repair before this Folder can be used.";
export const FOLDER_MARKER_UNVERIFIED = "Couldn't verify this Folder. Repair its marker before using it.";
export const ORGANIZE_BEFORE_USING = "Organize Projects before using this Folder.";
export const FOLDER_PARENT_UNRESOLVED = "Couldn't resolve this Folder's Project folder.";
export const FOLDER_NOT_CREATED = "Couldn't create or access this folder.";

/** The Folder's directory could not be used; the page has already said why (a toast, repair or a reload). */
export class FolderDirectoryUnavailable extends Error {}

export interface FolderDirectoryDeps {
  client: Pick<LayoutClient, "scanProjectLayoutMarkers" | "pathExists" | "createDirectory">;
  state(): Rec;
  library(): string | null;
  enterRepair(): void;
  showErrorToast(text: string): void;
  reload(): void;
  /** Shows the folder in the file tree. */
  addToTree(path: string): void;
  storage?: Storage;
}

/** Why a Folder name cannot name a directory, or null. */
export function folderNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return "Enter a folder name.";
  if (trimmed.includes("/")) return "Folder names can't contain “/”.";
  if (trimmed.startsWith(".")) return "Folder names can't start with a dot.";
  return null;
}

/** Resolves with the Folder's directory, which exists and is in the tree; rejects with FolderDirectoryUnavailable. */
export async function ensureFolderDirectory(deps: FolderDirectoryDeps, folderId: string): Promise<string> {
  const unavailable = (text: string): never => {
    deps.showErrorToast(text);
    throw new FolderDirectoryUnavailable(text);
  };
  const repair = (text: string): never => {
    console.error("Project-layout repair is required:", text);
    deps.enterRepair();
    return unavailable(text);
  };
  const record = deps.state();
  const library = deps.library();
  const folder = foldersOf(record).find((f) => f.id === folderId);
  if (!library || !folder) return unavailable(FOLDER_PARENT_UNRESOLVED);
  const organized = isOrganized(record);
  let scanned: unknown;
  try {
    scanned = await deps.client.scanProjectLayoutMarkers(library);
  } catch (error) {
    console.error("Scanning the Project markers failed:", error);
    return repair(FOLDER_NEEDS_REPAIR);
  }
  const scan = parseMarkerScan(scanned);
  if (!scan || (organized && scan.issues.some((issue) => issue.code !== UNMANAGED_ENTRY))) return repair(FOLDER_NEEDS_REPAIR);
  const state = folder.folderPath ? markerState(scan, { kind: "Folder", id: folderId, savedPath: folder.folderPath }) : "missing";
  let directory: string;
  if (organized) {
    if (state === "moved") {
      // Start-up reconciliation moves the saved path; nothing else is guessed.
      storeReloadNotice(movedNotice("using the Folder"), deps.storage);
      deps.reload();
      throw new FolderDirectoryUnavailable("reloading");
    }
    if (state === "missing") return repair(FOLDER_MARKER_UNVERIFIED);
    directory = folder.folderPath;
  } else if (state === "moved") {
    return repair(pendingMovedText("Folder"));
  } else if (state === "expected") {
    directory = folder.folderPath;
  } else if (folder.folderPath) {
    if ((await deps.client.pathExists(folder.folderPath).catch(() => false)) !== true) return unavailable(ORGANIZE_BEFORE_USING);
    directory = folder.folderPath;
  } else {
    // A Folder that never had a directory gets the plain folder organizing will move.
    const problem = folderNameProblem(folder.name);
    if (problem) return unavailable(`Couldn't create this folder. ${problem}`);
    directory = joinPath(library, folderNameFor(folder.name, "group"));
    if ((await deps.client.pathExists(directory).catch(() => false)) !== true) {
      try {
        await deps.client.createDirectory(directory);
      } catch (error) {
        console.error("Creating a Folder's directory failed:", error);
        return unavailable(FOLDER_NOT_CREATED);
      }
    }
  }
  deps.addToTree(directory);
  return directory;
}
