// The backup-progress event as the page reads it: its percentage, its label
// and detail, and the size format the Data tab shares.

export type BackupStage = "inspecting" | "archiving" | "validating" | "publishing" | "completed";

export interface BackupProgress {
  stage: BackupStage;
  filesCompleted: number;
  filesTotal: number;
  bytesCompleted: number;
  bytesTotal: number;
}

const STAGES: readonly BackupStage[] = ["inspecting", "archiving", "validating", "publishing", "completed"];

/** Byte and file counts arrive as numbers or decimal strings; anything else counts as 0. */
function count(value: unknown): number {
  const n = typeof value === "string" && /^\d+$/.test(value.trim()) ? Number(value) : typeof value === "number" ? value : NaN;
  return Number.isFinite(n) && n >= 0 ? n : 0;
}

/** An event payload as a progress record; none when its stage is unknown. */
export function asBackupProgress(payload: unknown): BackupProgress | null {
  if (!payload || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  if (!STAGES.includes(p.stage as BackupStage)) return null;
  return {
    stage: p.stage as BackupStage,
    filesCompleted: count(p.filesCompleted),
    filesTotal: count(p.filesTotal),
    bytesCompleted: count(p.bytesCompleted),
    bytesTotal: count(p.bytesTotal),
  };
}

function ratio(done: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((done / total) * 100)));
}

export function backupPercent(progress: BackupProgress): number {
  switch (progress.stage) {
    case "validating":
    case "publishing":
    case "completed":
      return 100;
    case "archiving":
      if (progress.bytesTotal > 0) return ratio(progress.bytesCompleted, progress.bytesTotal);
      return ratio(progress.filesCompleted, progress.filesTotal);
    default:
      return ratio(progress.filesCompleted, progress.filesTotal);
  }
}

const UNITS = ["KB", "MB", "GB", "TB"] as const;

/** Below 1024 whole bytes; above, one decimal below 10 and none from 10 up. */
export function formatSize(bytes: number): string {
  if (!(bytes >= 1024)) return `${Math.round(Math.max(0, bytes) || 0)} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value).toString()} ${UNITS[unit]}`;
}

export function backupProgressLabel(progress: BackupProgress): { label: string; detail: string } {
  const files = `${progress.filesTotal} files`;
  switch (progress.stage) {
    case "inspecting":
      return { label: "Checking files", detail: `${progress.filesCompleted} of ${files}` };
    case "archiving":
      return {
        label: "Creating archive",
        detail: progress.bytesTotal > 0
          ? `${formatSize(progress.bytesCompleted)} of ${formatSize(progress.bytesTotal)}`
          : `${progress.filesCompleted} of ${files}`,
      };
    case "validating":
      return { label: "Checking archive", detail: files };
    case "publishing":
      return { label: "Finishing backup", detail: files };
    case "completed":
      return { label: "Backup complete", detail: files };
  }
}
