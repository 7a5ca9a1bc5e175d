// Section "Resource archives": the ZIP archives AI work left in documents'
// resource folders, measured, selected and deleted after a confirmation.
import { useCallback, useEffect, useMemo, useState } from "react";
import { formatSize } from "../../model/backups";
import { ContextMenu, MenuItem } from "../../ui";
import { Checkbox, Section } from "./controls";
import type { DataTabServices } from "./dataServices";
import { messageOf } from "./services";
import { platformWords } from "../../platform/platformWords";

interface ArchiveEntry {
  documentPath: string;
  folder: string;
  archiveBytes: number;
  archives: { path: string; name: string; bytes: number }[];
}

function asEntries(answer: unknown): ArchiveEntry[] {
  if (!Array.isArray(answer)) throw new Error("Native archive inventory returned an invalid list.");
  return answer.map((entry) => {
    const e = entry as Record<string, unknown>;
    const archives = Array.isArray(e.archives) ? e.archives : [];
    return {
      documentPath: String(e.documentPath),
      folder: String(e.folder),
      archiveBytes: Number(e.archiveBytes) || 0,
      archives: archives.map((a) => ({ path: String(a.path), name: String(a.name), bytes: Number(a.bytes) || 0 })),
    };
  });
}

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function ResourceArchivesSection({ active, folders, services }: { active: boolean; folders: ReadonlyMap<string, string>; services: DataTabServices }) {
  const [entries, setEntries] = useState<ArchiveEntry[] | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [measure, setMeasure] = useState(0);
  const [menu, setMenu] = useState<{ x: number; y: number; path: string } | null>(null);
  const documents = useMemo(() => [...folders.keys()], [folders]);

  useEffect(() => {
    if (!active) {
      setConfirming(false);
      setMenu(null);
      return;
    }
    if (documents.length === 0) return setEntries([]);
    let current = true;
    setEntries(null);
    // A malformed answer counts as a failed measurement.
    services.archiveInventory(documents).then(asEntries).then(
      (answer) => {
        if (!current) return;
        const kept = answer.filter((e) => e.archives.length > 0).sort((a, b) => b.archiveBytes - a.archiveBytes);
        setEntries(kept);
        const listed = new Set(kept.flatMap((e) => e.archives.map((a) => a.path)));
        setSelected((s) => new Set([...s].filter((path) => listed.has(path))));
      },
      (error: unknown) => {
        console.error("Couldn't measure resource archives:", error);
        if (current) setEntries([]);
      },
    );
    return () => {
      current = false;
    };
  }, [active, documents, services, measure]);

  const all = useMemo(() => (entries ?? []).flatMap((e) => e.archives), [entries]);
  const chosen = all.filter((a) => selected.has(a.path));
  const chosenBytes = chosen.reduce((sum, a) => sum + a.bytes, 0);
  const toggle = useCallback((paths: string[]) => {
    setSelected((s) => {
      const every = paths.every((p) => s.has(p));
      const next = new Set(s);
      for (const p of paths) if (every) next.delete(p);
      else next.add(p);
      return next;
    });
  }, []);
  const stateOf = (paths: string[]) => (paths.length > 0 && paths.every((p) => selected.has(p)) ? "checked" : paths.some((p) => selected.has(p)) ? "indeterminate" : "unchecked");
  const box = (paths: string[], label: string) => <Checkbox state={stateOf(paths)} label={label} onToggle={() => toggle(paths)} />;

  const deleteSelected = async () => {
    setDeleting(true);
    setFailure(null);
    try {
      for (const entry of entries ?? []) {
        const paths = entry.archives.filter((a) => selected.has(a.path)).map((a) => a.path);
        if (paths.length > 0) await services.deleteArchives(entry.documentPath, paths);
      }
      setSelected(new Set());
    } catch (error) {
      setFailure(messageOf(error, "Couldn't delete the archives."));
    } finally {
      setDeleting(false);
      setConfirming(false);
      setMeasure((n) => n + 1);
    }
  };

  return (
    <Section title="Resource archives">
      <p className="settings-muted">
        When the AI archives its work, the files are packed into a ZIP in the document's Resources folder, under <code>Archive</code>.
      </p>
      {entries === null ? (
        <div className="settings-muted">Measuring archives…</div>
      ) : entries.length === 0 ? (
        <div className="settings-muted">No archives yet.</div>
      ) : (
        <div className="archive-list">
          <div className="settings-muted">{`${plural(all.length, "archive", "archives")} in ${plural(entries.length, "folder", "folders")} · ${formatSize(all.reduce((s, a) => s + a.bytes, 0))}`}</div>
          <label className="backup-row">
            {box(all.map((a) => a.path), "Select all archives")}
            <span>Select all archives</span>
          </label>
          {entries.map((entry) => {
            const open = expanded.has(entry.documentPath);
            const name = baseName(entry.documentPath).replace(/\.(md|markdown)$/i, "");
            return (
              <div key={entry.documentPath}>
                <div className="backup-row" title={entry.folder} onContextMenu={(event) => {
                  event.preventDefault();
                  setMenu({ x: event.clientX, y: event.clientY, path: `${entry.folder}/Archive` });
                }}>
                  <button
                    type="button"
                    className="backup-chevron"
                    aria-label={open ? "Hide archives" : "Show archives"}
                    onClick={() => setExpanded((s) => (s.has(entry.documentPath) ? new Set([...s].filter((p) => p !== entry.documentPath)) : new Set([...s, entry.documentPath])))}
                  >
                    {open ? "▾" : "▸"}
                  </button>
                  {box(entry.archives.map((a) => a.path), `Select archives of ${name}`)}
                  <span className="backup-name">{name}</span>
                  <span className="settings-muted">{`${plural(entry.archives.length, "archive", "archives")} · ${formatSize(entry.archiveBytes)}`}</span>
                </div>
                {open
                  ? entry.archives.map((archive) => (
                      <div
                        key={archive.path}
                        className="backup-row"
                        style={{ paddingLeft: 40 }}
                        title={archive.path}
                        onContextMenu={(event) => {
                          event.preventDefault();
                          setMenu({ x: event.clientX, y: event.clientY, path: archive.path });
                        }}
                      >
                        {box([archive.path], `Select ${archive.name}`)}
                        <span className="backup-name">{archive.name.replace(/\.zip$/i, "")}</span>
                        <span className="settings-muted">{formatSize(archive.bytes)}</span>
                      </div>
                    ))
                  : null}
              </div>
            );
          })}
          {confirming ? (
            // Keyed apart from the plain row, so the danger button is a new element and takes the focus.
            <div key="confirm" className="backup-actions" onKeyDown={(event) => {
              if (event.key !== "Escape") return;
              event.stopPropagation();
              setConfirming(false);
            }}>
              <button type="button" className="dialog-button dialog-button--danger" autoFocus disabled={deleting} onClick={() => void deleteSelected()}>
                {deleting ? "Deleting..." : `Delete ${plural(chosen.length, "archive", "archives")}`}
              </button>
              <button type="button" className="dialog-button" disabled={deleting} onClick={() => setConfirming(false)}>
                Cancel
              </button>
              <span className="settings-muted">{`Permanently deletes ${formatSize(chosenBytes)}. This can't be undone.`}</span>
            </div>
          ) : (
            <div key="actions" className="backup-actions">
              <button type="button" className="dialog-button" disabled={chosen.length === 0} onClick={() => setConfirming(true)}>
                Delete Selected
              </button>
              <span className="settings-muted">{`${plural(chosen.length, "archive", "archives")} · ${formatSize(chosenBytes)}`}</span>
            </div>
          )}
          {failure !== null ? <div className="settings-error" role="alert">{failure}</div> : null}
          {menu !== null ? (
            <ContextMenu x={menu.x} y={menu.y} label="Archive actions" className="archive-menu" onClose={() => setMenu(null)}>
              <MenuItem
                onSelect={() => {
                  setMenu(null);
                  services.showInFileManager(menu.path).catch((error: unknown) => console.error(`Couldn't show the archive in the ${platformWords.fileManager}:`, error));
                }}
              >
                {`Show in ${platformWords.fileManager}`}
              </MenuItem>
            </ContextMenu>
          ) : null}
        </div>
      )}
    </Section>
  );
}
