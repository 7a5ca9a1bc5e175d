// Which cards of a column show, and where a card dropped among them lands.
import type { BoardCard, BoardColumn } from "../../model/appState/types";
import { columnCards } from "../../model/planner";
import { folderColor } from "../../model/projectLayout";

export interface CardFileData {
  todoDone?: boolean;
  tasks?: readonly { id: string; content: string; completed?: boolean; deleted?: boolean }[];
}

export interface ShownCard {
  card: BoardCard;
  /** Position in the column's full ordered list. */
  index: number;
  label: string;
  done: boolean;
}

const fileLabel = (path: string) => (path.split("/").pop() ?? path).replace(/\.[^.]+$/, "");

/** The column's cards the user sees: hidden files, missing or deleted tasks and (with Hide Done) done ones left out. */
export function shownCards(column: BoardColumn, data: (path: string) => CardFileData | undefined, hideDone: boolean, isFileVisible: (path: string) => boolean): ShownCard[] {
  return columnCards(column).flatMap((card, index): ShownCard[] => {
    if (!isFileVisible(card.filePath)) return [];
    const file = data(card.filePath);
    if (card.kind === "file") {
      const done = file?.todoDone === true;
      return hideDone && done ? [] : [{ card, index, label: fileLabel(card.filePath), done }];
    }
    const task = file?.tasks?.find((t) => t.id === card.taskId);
    // A task not loaded yet still shows; a task known to be gone or deleted does not.
    if (file?.tasks && (!task || task.deleted)) return [];
    const done = task?.completed === true;
    return hideDone && done ? [] : [{ card, index, label: task?.content ?? "", done }];
  });
}

/**
 * The full-list index for a drop at a shown slot: the slot's card's place,
 * one after the last shown card past it (before hidden later cards), or the
 * column's card count when nothing shows.
 */
export function cardDropIndex(shown: readonly ShownCard[], slot: number, cardCount: number): number {
  if (slot < shown.length) return shown[slot]!.index;
  return shown.length > 0 ? shown[shown.length - 1]!.index + 1 : cardCount;
}

export const COLUMN_ID_PREFIX = "board-col-";

/** What colours a card: the Folders' own colours, and the folder colours of the file tree. */
export interface CardColors {
  groupColorsEnabled: boolean;
  fileGroups: readonly { color?: string; filePaths: readonly string[] }[];
  showColors: boolean;
  folderColors: Readonly<Record<string, string>>;
}

/** The first coloured Folder holding the file wins over the folder colour; empty when none applies. */
export function cardColor(path: string, colors: CardColors): string {
  if (colors.groupColorsEnabled) {
    const group = colors.fileGroups.find((g) => typeof g.color === "string" && g.color !== "" && g.filePaths.includes(path));
    if (group) return group.color!;
  }
  return colors.showColors ? folderColor(path, colors.folderColors) : "";
}
