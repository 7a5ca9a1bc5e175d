// The mark of an editor's value for a host whose text comes with a version.
import { useRef } from "react";
import type { ValueMark } from "./editingMode";

/**
 * The mark of a value at version `drawn` (the same for as long as the text is
 * unchanged): a new revision at each new version, and own while it is the
 * version the editor's last report moved the source to. `current` reads the
 * source's version now; `report` runs the host's taking of the editor's text.
 */
export function useValueMark(drawn: unknown, current: () => unknown): { mark: ValueMark; report: (take: () => void) => void } {
  const seen = useRef({ version: drawn, revision: 1, own: undefined as unknown });
  if (seen.current.version !== drawn) seen.current = { ...seen.current, version: drawn, revision: seen.current.revision + 1 };
  const { revision, own } = seen.current;
  const report = (take: () => void) => {
    const before = current();
    take();
    const after = current();
    // A report that left the source as it was marks nothing as the editor's own.
    seen.current.own = after !== before ? after : undefined;
  };
  return { mark: { revision, own: own !== undefined && own === drawn }, report };
}
