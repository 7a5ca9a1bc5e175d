// A document made from the new-file command's shortcut opens ready for typing:
// the cursor goes to the end of its editor as soon as that editor exists.
import { useCallback, useEffect, useRef } from "react";
import type { StateCell } from "../stores/activation";

export interface FocusableEditor {
  focusEnd(): void;
}

/**
 * The ref to give the editor of `path`: when `request` names that path and
 * the editor is there (now or once it arrives), the cursor goes to its end
 * and the request is used up.
 */
export function useEditorFocusRequest<T extends FocusableEditor>(
  request: StateCell<string | null> | undefined,
  path: string | null,
  editor: { current: T | null },
): (handle: T | null) => void {
  const latest = useRef({ request, path });
  latest.current = { request, path };
  const serve = useCallback(() => {
    const { request: cell, path: current } = latest.current;
    const wanted = cell?.get() ?? null;
    if (wanted === null || wanted !== current || !editor.current) return;
    cell!.update(() => null);
    editor.current.focusEnd();
  }, [editor]);
  useEffect(() => (request ? request.subscribe(serve) : undefined), [request, serve]);
  useEffect(serve, [path, serve]);
  return useCallback(
    (handle: T | null) => {
      editor.current = handle;
      if (handle) serve();
    },
    [editor, serve],
  );
}
