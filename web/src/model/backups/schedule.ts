// When a backup runs, what its archive is called, and which permission
// problem its folder has.

export type BackupFrequency = "daily" | "weekly";

export interface BackupSchedule {
  enabled: boolean;
  frequency: BackupFrequency;
}

export const SCHEDULE_CHECK_MS = 3_600_000;
const HOUR_MS = 3_600_000;

export function asBackupSchedule(value: unknown): BackupSchedule {
  const v = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  return { enabled: v.enabled === true, frequency: v.frequency === "daily" || v.frequency === undefined ? "daily" : "weekly" };
}

/** Whether enough time has passed since the last backup for a scheduled one to be considered. */
export function scheduleDue(schedule: BackupSchedule, lastBackupTime: string | null, now: number): boolean {
  if (lastBackupTime === null) return true;
  const last = Date.parse(lastBackupTime);
  if (!Number.isFinite(last)) return true;
  return now - last >= (schedule.frequency === "daily" ? 24 : 168) * HOUR_MS;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "<folder>/Velmar Backup YYYY-MM-DD HH-MM-SS.zip" in local time. */
export function backupArchivePath(folder: string, at: Date): string {
  const date = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
  const time = `${two(at.getHours())}-${two(at.getMinutes())}-${two(at.getSeconds())}`;
  return `${folder.replace(/\/+$/, "")}/Velmar Backup ${date} ${time}.zip`;
}

export type FolderAccess = "authorized" | "reauthorization_required" | "grant_registry_unavailable" | "verification_failed";

/** The answer of the authorisation check for a backup folder. */
export function folderAccess(status: unknown): FolderAccess {
  const s = (status && typeof status === "object" ? status : {}) as Record<string, unknown>;
  if (typeof s.registryReadOnlyReason === "string") return "grant_registry_unavailable";
  return s.authorized === true && s.requiresReauthorization !== true ? "authorized" : "reauthorization_required";
}

export const FOLDER_ACCESS_TEXTS: Record<Exclude<FolderAccess, "authorized">, string> = {
  reauthorization_required: "Backup folder access needs to be restored. Open Settings → Data and select the folder again.",
  grant_registry_unavailable: "Velmar couldn't load its saved folder permissions. Restart Velmar before trying another backup.",
  verification_failed: "Velmar couldn't verify the backup folder. Open Settings → Data and select it again.",
};
