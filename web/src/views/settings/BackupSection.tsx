// Section "Backup": the folder, the documents to back up, the run with its
// progress and cancellation, and the schedule.
import { useEffect, useMemo, useState } from "react";
import type { FileTreeNode } from "../../model/appState";
import {
  allDocumentsState, asBackupSchedule, backupFiles, backupPercent, backupProgressLabel, backupTree, filesUnder, folderState,
  formatSize, resourceFiles, rowSize, toggleAllDocuments, toggleFile, toggleFolder,
} from "../../model/backups";
import { Checkbox, Row, Section, SelectRow, SwitchRow } from "./controls";
import type { DataTabServices, DataWorkView, TransferKind } from "./dataServices";
import { homeFolderLabel } from "./generalSettings";
import { useTransferKind } from "./TransferSection";
import type { SettingsValues } from "./GeneralTab";

const displayName = (name: string) => name.replace(/\.(md|markdown)$/i, "");

/** Why "Back Up Now" cannot start while no backup runs, or null when it can. */
export function backUpNowHint(folder: string | null, fileCount: number, transfer: TransferKind | null, workMayStart: boolean): string | null {
  if (folder === null) return "Choose a backup folder to back up.";
  if (fileCount === 0) return "Select the documents to back up.";
  if (transfer !== null || !workMayStart) return "Backups can start once Velmar has finished loading or changing your library.";
  return null;
}

// A malformed answer counts as a failed measurement, never as zeros or half a map.
function asFolderUsage(answer: unknown): { totalBytes: number; backupCount: number } {
  const a = (answer ?? {}) as { totalBytes?: unknown; backupCount?: unknown };
  if (typeof a.totalBytes !== "number" || typeof a.backupCount !== "number") throw new Error("Native backup folder usage returned an invalid record.");
  return { totalBytes: a.totalBytes, backupCount: a.backupCount };
}

function asSizeMap(paths: readonly string[], answer: unknown): Map<string, number> {
  if (!Array.isArray(answer) || answer.length !== paths.length) throw new Error("Native file sizes returned an invalid list.");
  const map = new Map<string, number>();
  paths.forEach((path, i) => typeof answer[i] === "number" && map.set(path, answer[i] as number));
  return map;
}

export interface BackupSectionProps extends SettingsValues {
  active: boolean;
  home: string | null;
  services: DataTabServices;
  work: DataWorkView;
  /** Document path to its resource folder, found by the tab. */
  folders: ReadonlyMap<string, string>;
}

export function BackupSection({ settings, onChange, active, home, services, work, folders }: BackupSectionProps) {
  const folder = typeof settings.backupFolder === "string" && settings.backupFolder !== "" ? settings.backupFolder : null;
  const selection = useMemo(() => (Array.isArray(settings.backupSelection) ? (settings.backupSelection as string[]) : []), [settings.backupSelection]);
  const includeFiles = settings.backupResourceFiles === true;
  const schedule = asBackupSchedule(settings.backupSchedule);
  const lastBackup = typeof settings.lastBackupTime === "string" ? settings.lastBackupTime : null;
  // Kept with the folder it measured, so another folder never shows its figures.
  const [usage, setUsage] = useState<{ folder: string; totalBytes: number; backupCount: number } | null>(null);
  const [sizes, setSizes] = useState<ReadonlyMap<string, number>>(new Map());
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());

  const tree = useMemo(() => backupTree(work.fileTree, folders, folder), [work.fileTree, folders, folder]);
  const resourceFilesOf = useMemo(() => {
    const map = new Map<string, string[]>();
    for (const [document, resourceFolder] of folders) map.set(document, resourceFiles(work.fileTree, resourceFolder, folder, includeFiles));
    return map;
  }, [work.fileTree, folders, folder, includeFiles]);
  const files = useMemo(
    () => backupFiles({ tree: work.fileTree, selection, backupFolder: folder, includeResourceFiles: includeFiles, folders }),
    [work.fileTree, selection, folder, includeFiles, folders],
  );

  useEffect(() => {
    if (!active || folder === null || work.backupRunning) return;
    let current = true;
    services.backupFolderUsage(folder).then(asFolderUsage).then(
      (answer) => {
        if (current) setUsage({ folder, ...answer });
      },
      (error: unknown) => {
        console.error("Couldn't measure the backup folder:", error);
        if (current) setUsage(null);
      },
    );
    return () => {
      current = false;
    };
  }, [active, folder, work.backupRunning, services]);

  useEffect(() => {
    if (!active) return;
    let current = true;
    const everyDocument = backupFiles({
      tree: work.fileTree, selection: filesUnder(tree), backupFolder: folder, includeResourceFiles: true, folders,
    });
    services.fileSizes(everyDocument).then((answer) => asSizeMap(everyDocument, answer)).then(
      (map) => {
        if (current) setSizes(map);
      },
      (error: unknown) => {
        console.error("Couldn't read backup file sizes:", error);
        if (current) setSizes(new Map());
      },
    );
    return () => {
      current = false;
    };
  }, [active, work.fileTree, tree, folder, folders, services]);

  const chooseFolder = async () => {
    try {
      const picked = (await services.pickBackupFolder()) as { path?: unknown } | null;
      if (picked && typeof picked.path === "string") work.backupFolderChosen(picked.path);
    } catch (error) {
      console.error("Backup folder:", error);
    }
  };
  const select = (next: string[]) => onChange({ backupSelection: next });
  const selected = new Set(selection);
  const totalBytes = files.reduce((sum, path) => sum + (sizes.get(path) ?? 0), 0);
  const progress = work.progress;
  const status = work.cancelRequested
    ? { label: "Cancelling backup", detail: "", percent: progress ? backupPercent(progress) : 0 }
    : progress
      ? { ...backupProgressLabel(progress), percent: backupPercent(progress) }
      : { label: "Preparing backup", detail: `${selection.length} selected files`, percent: 0 };

  const rows = (nodes: readonly FileTreeNode[], depth: number): React.ReactNode[] =>
    nodes.flatMap((node) => {
      const size = rowSize(node, sizes, includeFiles ? resourceFilesOf : null);
      const open = expanded.has(node.path);
      const row = (
        <div key={node.path} className="backup-row" style={{ paddingLeft: depth * 20 }} data-path={node.path}>
          {node.type === "folder" ? (
            <button
              type="button"
              className="backup-chevron"
              aria-expanded={open}
              aria-label={open ? "Collapse" : "Expand"}
              onClick={() => setExpanded((s) => (s.has(node.path) ? new Set([...s].filter((p) => p !== node.path)) : new Set([...s, node.path])))}
            >
              {open ? "▾" : "▸"}
            </button>
          ) : (
            <span className="backup-chevron" />
          )}
          <Checkbox
            state={node.type === "folder" ? folderState(node, selected) : selected.has(node.path) ? "checked" : "unchecked"}
            label={node.name}
            onToggle={() => select(node.type === "folder" ? toggleFolder(node, selection) : toggleFile(node.path, selection))}
          />
          <span className="backup-name">{displayName(node.name)}</span>
          <span className="settings-muted">{size === null ? "" : formatSize(size)}</span>
        </div>
      );
      return node.type === "folder" && open ? [row, ...rows(node.children ?? [], depth + 1)] : [row];
    });

  return (
    <Section title="Backup">
      <Row label="Backup folder" description={homeFolderLabel(folder, home)}>
        <button type="button" className="dialog-button" onClick={() => void chooseFolder()}>
          Change...
        </button>
      </Row>
      {folder !== null && usage?.folder === folder ? (
        <div className="settings-muted backup-usage">{`Uses ${formatSize(usage.totalBytes)} · ${usage.backupCount} ${usage.backupCount === 1 ? "backup" : "backups"}`}</div>
      ) : null}
      <div className="settings-row-label">Files to back up</div>
      {tree.length === 0 ? (
        <div className="settings-muted">No files loaded in sidebar</div>
      ) : (
        <div className="backup-tree">
          <label className="backup-row">
            <Checkbox state={allDocumentsState(tree, selected)} label="Select all documents" onToggle={() => select(toggleAllDocuments(tree, selection))} />
            <span>Select all documents</span>
          </label>
          {rows(tree, 0)}
        </div>
      )}
      <SwitchRow
        label="Include files in Resources folders"
        description="Files copied or moved into a document's Resources folder are backed up with the document."
        checked={includeFiles}
        onChange={(next) => onChange({ backupResourceFiles: next })}
      />
      <BackupActions folder={folder} fileCount={files.length} totalBytes={totalBytes} lastBackup={lastBackup} work={work} />
      {work.backupRunning ? (
        <div className="backup-progress" role="status" aria-live="polite">
          <div className="backup-progress-label">{status.label}</div>
          <div className="settings-muted backup-progress-detail">{status.detail}</div>
          <progress max={100} value={status.percent} />
        </div>
      ) : null}
      <SwitchRow
        label="Scheduled backup"
        checked={schedule.enabled}
        onChange={(enabled) => onChange({ backupSchedule: { ...schedule, enabled } })}
      />
      {schedule.enabled ? (
        <SelectRow
          label="Frequency:"
          description="Runs automatically when the app is open, only if files have changed."
          value={schedule.frequency}
          options={[
            { value: "daily", label: "Daily" },
            { value: "weekly", label: "Weekly" },
          ]}
          onChange={(frequency) => onChange({ backupSchedule: { ...schedule, frequency } })}
        />
      ) : null}
    </Section>
  );
}

/** Back Up Now and its hint: the one part of the section a transfer's start and end redraw. */
function BackupActions({ folder, fileCount, totalBytes, lastBackup, work }: { folder: string | null; fileCount: number; totalBytes: number; lastBackup: string | null; work: DataWorkView }) {
  const transfer = useTransferKind(work.transfer);
  const hint = work.backupRunning ? null : backUpNowHint(folder, fileCount, transfer, work.workMayStart);
  return (
    <>
      <div className="backup-actions">
        <button type="button" className="dialog-button dialog-button--primary" disabled={work.backupRunning || hint !== null} onClick={work.backUpNow}>
          {work.backupRunning ? "Backing up..." : "Back Up Now"}
        </button>
        {work.backupRunning ? (
          <button type="button" className="dialog-button" disabled={work.cancelRequested} onClick={work.cancelBackup}>
            {work.cancelRequested ? "Cancelling..." : "Cancel"}
          </button>
        ) : null}
        {fileCount > 0 ? (
          <span className="settings-muted backup-summary">{`${fileCount} ${fileCount === 1 ? "file" : "files"} · ${formatSize(totalBytes)} before compression`}</span>
        ) : null}
        {lastBackup !== null ? <span className="settings-muted">{`Last backup: ${new Date(lastBackup).toLocaleString()}`}</span> : null}
      </div>
      {hint !== null ? <p className="settings-muted backup-hint">{hint}</p> : null}
    </>
  );
}
