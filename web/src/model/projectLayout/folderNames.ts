// Folder names of Projects and Folders (stored as groups): "<name> -- Project",
// "<name> -- Folder", and the older " — Project" / " — Group" forms.

export type FolderSeparator = "--" | "—";
export const DEFAULT_FOLDER_SEPARATOR: FolderSeparator = "--";
export type FolderOwnerKind = "project" | "group";

/** The separator the `layoutFolderSeparator` setting names; anything else reads as the default. */
export function folderSeparatorOf(setting: unknown): FolderSeparator {
  return setting === "—" ? "—" : DEFAULT_FOLDER_SEPARATOR;
}

const SUFFIXES: Record<FolderOwnerKind, string[]> = {
  project: [" -- Project", " — Project"],
  group: [" -- Folder", " — Folder", " -- Group", " — Group"],
};
const LEGACY_SUFFIX: Record<FolderOwnerKind, string> = { project: " — Project", group: " — Group" };
const WORD: Record<FolderOwnerKind, string> = { project: "Project", group: "Folder" };

function longestSuffix(name: string, kind: FolderOwnerKind): string | undefined {
  return SUFFIXES[kind].filter((suffix) => name.endsWith(suffix)).sort((a, b) => b.length - a.length)[0];
}

/** The name a suffixed folder name carries, or null when it is not one. */
export function nameFromFolderName(folderName: string, kind: FolderOwnerKind): string | null {
  const suffix = longestSuffix(folderName, kind);
  if (!suffix) return null;
  const name = folderName.slice(0, -suffix.length);
  return name !== "" && name === name.trim() ? name : null;
}

/** The trimmed name without any recognised suffix, so folder names never carry two. */
export function bareName(name: string, kind: FolderOwnerKind): string {
  const trimmed = name.trim();
  const suffix = longestSuffix(trimmed, kind);
  return suffix ? trimmed.slice(0, -suffix.length).trim() : trimmed;
}

/** A new folder name; without a separator, the older form made before the setting existed. */
export function folderNameFor(name: string, kind: FolderOwnerKind, separator?: FolderSeparator): string {
  if (separator === undefined) {
    const trimmed = name.trim();
    return trimmed.endsWith(LEGACY_SUFFIX[kind]) ? trimmed : `${trimmed}${LEGACY_SUFFIX[kind]}`;
  }
  return `${bareName(name, kind)} ${separator} ${WORD[kind]}`;
}
