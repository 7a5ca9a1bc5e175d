// One `NoticeCenter` per page, drawn by `<Notices center={…} />` (in ui/); `showErrorToast`/`dismissErrorToast` back the registry actions.
export { NoticeCenter, type NoticeState, type UndoToastState, type ErrorToastState } from "./noticeCenter";
export {
  errorToastDurationMs, UNDO_TOAST_MS, UNDO_TOAST_EXIT_MS, ERROR_TOAST_EXIT_MS, ERROR_TOAST_HOVER_RESTART_MS,
} from "./durations";
