// The journal of file moves, kept in the window's session storage so that a
// run of moves and its undo survive the page reloads between the steps.
import { basename } from "../../platform/paths";

export const FILE_MOVE_JOURNAL_KEY = "velmar.fileMoveJournal";
export const FILE_MOVE_HISTORY_LIMIT = 50;

/** A place a file was moved from or to (a Folder, a tray, a list); its shape belongs to the caller. */
export type FileMovePlace = unknown;

export interface FileMoveRecord {
  fromPath: string;
  toPath: string;
  from?: FileMovePlace;
  fromIndex?: number;
  fromBoard?: unknown;
}

export interface FileMoveStep {
  filePath: string;
  to: FileMovePlace;
  /** The file's name at the destination, when it is not its current one (a rename, or its undo). */
  name?: string;
  insertIndex?: number;
  boardDrop?: unknown;
}

export interface FileMoveEntry {
  id: string;
  message: string;
  records: FileMoveRecord[];
}

export type FileMoveRunMode = "do" | "undo" | "redo";

export interface FileMoveRun {
  id: string;
  mode: FileMoveRunMode;
  message: string;
  steps: FileMoveStep[];
  records: FileMoveRecord[];
  source?: FileMoveEntry;
}

export interface FileMoveJournal {
  undo: FileMoveEntry[];
  redo: FileMoveEntry[];
  run: FileMoveRun | null;
  toast: string | null;
}

export const EMPTY_FILE_MOVE_JOURNAL: FileMoveJournal = Object.freeze({ undo: [], redo: [], run: null, toast: null }) as FileMoveJournal;

export function newFileMoveId(now: number = Date.now()): string {
  return `file-move-${now}-${Math.random().toString(36).slice(2, 10)}`;
}

/** The window's session storage, or none where it cannot be reached. */
export function sessionStore(): Storage | undefined {
  try {
    return globalThis.sessionStorage;
  } catch {
    return undefined;
  }
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

/** Entries whose records can be walked; any other is left out rather than failing the next step. */
function readEntries(value: unknown): FileMoveEntry[] {
  return Array.isArray(value) ? (value.filter((entry) => isObject(entry) && Array.isArray(entry.records)) as FileMoveEntry[]) : [];
}

function readJournal(value: unknown): FileMoveJournal {
  if (!isObject(value)) return EMPTY_FILE_MOVE_JOURNAL;
  const run = value.run;
  const raw = value;
  return {
    undo: readEntries(raw.undo),
    redo: readEntries(raw.redo),
    run: isObject(run) && Array.isArray(run.steps) && Array.isArray(run.records) ? (run as unknown as FileMoveRun) : null,
    toast: typeof raw.toast === "string" ? raw.toast : null,
  };
}

export function loadFileMoveJournal(storage: Storage | undefined = sessionStore()): FileMoveJournal {
  try {
    const text = storage?.getItem(FILE_MOVE_JOURNAL_KEY);
    return text ? readJournal(JSON.parse(text)) : EMPTY_FILE_MOVE_JOURNAL;
  } catch {
    return EMPTY_FILE_MOVE_JOURNAL;
  }
}

export function saveFileMoveJournal(journal: FileMoveJournal, storage: Storage | undefined = sessionStore()): void {
  try {
    storage?.setItem(FILE_MOVE_JOURNAL_KEY, JSON.stringify(journal));
  } catch {
    // Storage full or unavailable: the moves themselves are done; only their undo is lost.
  }
}

const newest = (entries: readonly FileMoveEntry[]) => entries.slice(-FILE_MOVE_HISTORY_LIMIT);

export function startFileMoveRun(journal: FileMoveJournal, steps: readonly FileMoveStep[], message: string, id = newFileMoveId()): FileMoveJournal {
  if (journal.run || steps.length === 0) return journal;
  return { ...journal, run: { id, mode: "do", message, steps: [...steps], records: [] } };
}

/** Undo: moves back to where each file came from, under the name it had, newest first. Records without an origin cannot go back. */
export function fileMoveEntrySteps(entry: FileMoveEntry): FileMoveStep[] {
  return [...entry.records]
    .reverse()
    .filter((record) => record.from !== undefined)
    .map((record) => {
      const name = basename(record.fromPath);
      return { filePath: record.toPath, to: record.from, insertIndex: record.fromIndex, boardDrop: record.fromBoard, ...(name !== basename(record.toPath) ? { name } : {}) };
    });
}

export function startFileMoveReplay(journal: FileMoveJournal, stack: "undo" | "redo", entryId?: string, id = newFileMoveId()): FileMoveJournal {
  const entries = journal[stack];
  const index = entryId === undefined ? entries.length - 1 : entries.findIndex((entry) => entry.id === entryId);
  if (index < 0) return journal;
  const entry = entries[index];
  return {
    ...journal,
    [stack]: entries.filter((_, position) => position !== index),
    run: { id, mode: stack, message: entry.message, steps: fileMoveEntrySteps(entry), records: [], source: entry },
  };
}

export function nextFileMoveStep(journal: FileMoveJournal): { journal: FileMoveJournal; step?: FileMoveStep } {
  if (!journal.run || journal.run.steps.length === 0) return { journal };
  const [step, ...steps] = journal.run.steps;
  return { journal: { ...journal, run: { ...journal.run, steps } }, step };
}

export function recordFileMove(journal: FileMoveJournal, record: FileMoveRecord, message: string, id = newFileMoveId()): FileMoveJournal {
  if (journal.run) return { ...journal, run: { ...journal.run, records: [...journal.run.records, record] } };
  return { ...journal, undo: newest([...journal.undo, { id, message, records: [record] }]), redo: [], toast: id };
}

export function finishFileMoveRun(journal: FileMoveJournal): FileMoveJournal {
  const run = journal.run;
  if (!run) return journal;
  if (run.records.length === 0) {
    // Nothing moved: the replayed entry goes back where it was.
    if (!run.source || run.mode === "do") return { ...journal, run: null };
    return { ...journal, run: null, [run.mode]: newest([...journal[run.mode], run.source]) };
  }
  const entry: FileMoveEntry = { id: run.id, message: run.message, records: run.records };
  if (run.mode === "undo") return { ...journal, run: null, redo: newest([...journal.redo, entry]), toast: entry.id };
  return {
    ...journal,
    run: null,
    undo: newest([...journal.undo, entry]),
    redo: run.mode === "do" ? [] : journal.redo,
    toast: entry.id,
  };
}

export function clearFileMoveRedo(journal: FileMoveJournal): FileMoveJournal {
  return journal.redo.length === 0 ? journal : { ...journal, redo: [] };
}
