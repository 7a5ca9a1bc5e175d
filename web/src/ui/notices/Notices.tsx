// The toasts at the edge of the window, drawn from the notice center.
import { memo, useSyncExternalStore } from "react";
import "./notices.css";
import type { ErrorToastState, NoticeCenter, UndoToastState } from "../../stores/notices/noticeCenter";

export function UndoToast<E>({ toast, onPress }: { toast: UndoToastState<E>; onPress(): void }) {
  return (
    <button type="button" className={toast.exiting ? "undo-toast exiting" : "undo-toast"} title="Undo" onClick={onPress}>
      <span className="undo-toast-message">{toast.message}</span>
      <span className="undo-toast-action">Undo</span>
    </button>
  );
}

export function ErrorToast({ toast, onPress, onHover }: { toast: ErrorToastState; onPress(): void; onHover(hovered: boolean): void }) {
  return (
    <button
      type="button"
      className={["undo-toast", "error-toast", toast.tone === "done" ? "error-toast--done" : "", toast.exiting ? "exiting" : ""].filter(Boolean).join(" ")}
      title="Dismiss"
      onClick={onPress}
      onMouseEnter={() => onHover(true)}
      onMouseLeave={() => onHover(false)}
    >
      <span className="undo-toast-message">{toast.message}</span>
    </button>
  );
}

/** `busy` while an undo or redo runs: the toasts are about to change. */
function NoticesOf<E>({ center, busy = false }: { center: NoticeCenter<E>; busy?: boolean }) {
  const { undoToast, errorToast } = useSyncExternalStore(center.subscribe, center.getState);
  return (
    <div className="notices" aria-live="polite" aria-busy={busy || undefined}>
      {undoToast && <UndoToast key={undoToast.key} toast={undoToast} onPress={() => center.pressUndoToast()} />}
      {errorToast && (
        <ErrorToast key={errorToast.key} toast={errorToast} onPress={() => center.dismissErrorToast()} onHover={(hovered) => center.errorToastHovered(hovered)} />
      )}
    </div>
  );
}

export const Notices = memo(NoticesOf) as typeof NoticesOf;
