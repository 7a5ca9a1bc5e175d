// The document last current in each Folder and Project (`collectionLastFiles`):
// opening a Folder or Project, or a launch that selects it, returns to it.

export type CollectionFiles = Readonly<Record<string, string>>;

/**
 * The record after `path` became current: it is remembered for every Folder
 * listing it and every Project containing it, and keys of Folders and
 * Projects that no longer exist are dropped. The same object when nothing changed.
 */
export function rememberCollectionFile(
  files: CollectionFiles,
  path: string,
  folders: readonly { id: string; filePaths: readonly string[] }[],
  projectIds: readonly string[],
  projectIdsOf: (path: string) => readonly string[],
): CollectionFiles {
  const known = new Set([...folders.map((folder) => `group:${folder.id}`), ...projectIds.map((id) => `project:${id}`)]);
  const next: Record<string, string> = {};
  for (const [key, value] of Object.entries(files)) if (known.has(key)) next[key] = value;
  for (const folder of folders) if (folder.filePaths.includes(path)) next[`group:${folder.id}`] = path;
  for (const id of projectIdsOf(path)) if (known.has(`project:${id}`)) next[`project:${id}`] = path;
  const keys = Object.keys(next);
  const same = keys.length === Object.keys(files).length && keys.every((key) => files[key] === next[key]);
  return same ? files : next;
}
