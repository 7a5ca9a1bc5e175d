// Texts of the toolbar's statistics and Board buttons.
import type { ProjectLabelMode } from "./layoutSettings";

export type ProjectCombineMode = "and" | "or";

/** The statistics button's text for the selected Projects; null means the Projects icon alone. */
export function projectsLabel(mode: ProjectLabelMode, selectedNames: readonly string[], combine: ProjectCombineMode): string | null {
  if (mode === "icon") return null;
  const count = selectedNames.length;
  if (count === 0) return "All projects";
  if (mode === "count") return `${count} ${count === 1 ? "project" : "projects"}`;
  return selectedNames.join(combine === "and" ? " + " : " · ");
}

export type BoardButtonState = {
  /** The board's title as the board view names it ("Board" when there is none). */
  title: string;
  /** The board's name or its Folder's label; null without a board. */
  name: string | null;
  /** Folders are hidden on the board. */
  filtered: boolean;
};

export const NO_BOARD: BoardButtonState = { title: "Board", name: null, filtered: false };

export function boardButtonText({ title, filtered }: BoardButtonState): string {
  return filtered ? `${title} · filtered` : title;
}

export function boardButtonTitle({ name, filtered }: BoardButtonState): string {
  return `Board: ${name ?? "All Projects"}${filtered ? " (filtered by Folder)" : ""}. Right-click to filter by Folder.`;
}

export type BackupProgress = { percent: number | null; cancelling: boolean; label?: string; detail?: string };

export function backupStatusText({ percent, cancelling }: BackupProgress): string {
  if (cancelling) return "Cancelling backup";
  return percent === null ? "Backing up" : `Backing up ${percent}%`;
}

export function backupStatusTitle({ label, detail }: BackupProgress): string {
  const text = [label, detail].filter((part) => part !== undefined && part !== "").join(" ");
  return text === "" ? "Preparing backup" : text;
}
