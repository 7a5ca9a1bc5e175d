// Closing every open context menu at once: a field that takes the user's
// attention elsewhere (the new-file prompt) must not leave a menu acting on
// what was right-clicked before.
import { useEffect, useRef } from "react";

const closers = new Set<() => void>();

export function closeContextMenus(): void {
  for (const close of [...closers]) close();
}

/** Registers a mounted menu's close for `closeContextMenus`. */
export function useClosedWithContextMenus(onClose: () => void): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  useEffect(() => {
    const close = () => latest.current();
    closers.add(close);
    return () => void closers.delete(close);
  }, []);
}
