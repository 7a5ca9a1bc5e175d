// Runs the journal's current run step by step. Each step is saved before its
// move starts, because a move may reload the page; after a reload the run
// continues from the journal.
import {
  finishFileMoveRun, loadFileMoveJournal, nextFileMoveStep, saveFileMoveJournal, type FileMoveJournal, type FileMoveRun, type FileMoveStep,
} from "./journal";

export interface FileMoveRunnerDeps {
  /** Performs one move and records it with `recordFileMove`; it may reload the page. */
  performMove(step: FileMoveStep, run: FileMoveRun): Promise<void>;
  /** Called with the journal once the run is finished and saved. */
  onFinished?(journal: FileMoveJournal): void;
  storage?: Storage;
}

export async function continueFileMoveRun({ performMove, onFinished, storage }: FileMoveRunnerDeps): Promise<void> {
  for (;;) {
    const { journal, step } = nextFileMoveStep(loadFileMoveJournal(storage));
    if (!journal.run) return;
    if (!step) {
      const finished = finishFileMoveRun(journal);
      saveFileMoveJournal(finished, storage);
      onFinished?.(finished);
      return;
    }
    saveFileMoveJournal(journal, storage);
    try {
      await performMove(step, journal.run);
    } catch (error) {
      // A failed step is skipped; the run keeps the moves that worked.
      console.error("File move step failed:", step.filePath, error);
    }
  }
}
