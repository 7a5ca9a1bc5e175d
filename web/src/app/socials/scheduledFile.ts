// A new document of the Socials workspace: a draft post at a time still to
// come, in a Folder, with the Folder's default accounts. The request is
// checked in the order the form's user can act on: accounts, folder, zone,
// time; the frame then makes sure the Folder's directory is there and files
// the document in it.
import type { FolderRecord, SocialTarget } from "../../model/appState/types";
import { emptyMetadata } from "../../model/documents/metadata";
import { encode } from "../../model/documents";
import type { SocialPost } from "../../model/documents/types";
import { wallTimeInstant } from "../../model/socials/schedule";
import { workspaceZone } from "../../model/socials/workspace/calendar";

export interface ScheduledFileRequest {
  title: string;
  /** The chosen Folder's directory. */
  folder: string;
  /** "YYYY-MM-DDTHH:MM:SS" in `timezone`. */
  scheduledFor: string;
  timezone: string;
}

export interface ScheduledFileDeps {
  /** Whether Zernio's accounts are being read, so the Folder's default accounts may be stale. */
  syncing: boolean;
  folders: readonly FolderRecord[];
  now(): number;
  defaultTargets(folder: FolderRecord): SocialTarget[];
  /** Creates, files and opens a document from `title` in the Folder `folderId`; fails with the reason. */
  createFile(folderId: string, title: string, text: string): Promise<string>;
}

const validZone = (zone: string) => zone.trim() !== "" && workspaceZone(zone) === zone;

/** Makes the scheduled document and answers its path; fails with what stops it. */
export async function createScheduledFile(deps: ScheduledFileDeps, request: ScheduledFileRequest): Promise<string> {
  if (deps.syncing) throw new Error("Wait for the current Zernio accounts to finish syncing.");
  const folder = request.folder.trim() === "" ? undefined : deps.folders.find((candidate) => candidate.folderPath === request.folder);
  if (!folder) throw new Error("Choose a folder for this Socials file.");
  if (!validZone(request.timezone)) throw new Error("Choose a valid timezone for this Socials file.");
  const at = wallTimeInstant(request.scheduledFor, request.timezone);
  if (at === null) throw new Error("Choose a valid date and time for this Socials file.");
  if (at <= deps.now()) throw new Error("Scheduled time must be in the future.");
  const social: SocialPost = { status: "draft", targets: deps.defaultTargets(folder), scheduledFor: request.scheduledFor, timezone: request.timezone };
  return deps.createFile(folder.id, request.title, encode({ body: "", metadata: { ...emptyMetadata(), social } }));
}
