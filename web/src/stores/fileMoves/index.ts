// The file-move journal (pure transitions over session storage) and its runner.
export {
  FILE_MOVE_JOURNAL_KEY, FILE_MOVE_HISTORY_LIMIT, EMPTY_FILE_MOVE_JOURNAL, newFileMoveId, loadFileMoveJournal, saveFileMoveJournal,
  sessionStore, startFileMoveRun, startFileMoveReplay, fileMoveEntrySteps, nextFileMoveStep, recordFileMove, finishFileMoveRun, clearFileMoveRedo,
  type FileMoveJournal, type FileMoveEntry, type FileMoveRecord, type FileMoveRun, type FileMoveRunMode, type FileMoveStep, type FileMovePlace,
} from "./journal";
export { continueFileMoveRun, type FileMoveRunnerDeps } from "./runner";
