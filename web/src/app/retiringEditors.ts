// The editors a pane keeps in the page after their documents are let go,
// while each takes its long text apart in idle time (see the editor's
// `retired`): switching away from a long document then waits for none of it.
import { useRef, useState } from "react";
import type { MarkdownEditorProps } from "../views/editor";
import { retiresInPlace } from "../views/editor/retirement";

const ignore = () => undefined;

type Shown = Omit<MarkdownEditorProps, "ref" | "retired" | "onRetired">;

export interface RetiringEditor {
  key: string;
  props: Shown;
}

export interface RetiringEditors {
  /** The key of the shown document's editor: a new one each time another document is shown. */
  key: string;
  /** Notes the props the shown document's editor is drawn with. */
  drawn(props: Shown): void;
  retiring: readonly RetiringEditor[];
  /** A retired editor is taken apart: its host may let it go. */
  retired(key: string): void;
}

/**
 * Follows the document shown (`documentKey`, null when none) in a pane whose
 * editors stay under one parent while `kept` holds: the editor of a long
 * document that stops being shown is kept, with the props it had, until it
 * is retired. The editor keys count the documents shown, so a document shown
 * again while its last editor retires gets an editor of its own.
 */
export function useRetiringEditors(documentKey: string | null, kept: boolean): RetiringEditors {
  const [shown, setShown] = useState({ documentKey, count: 0 });
  const [retiring, setRetiring] = useState<readonly RetiringEditor[]>([]);
  const last = useRef<RetiringEditor | null>(null);
  const key = `${shown.count}:${shown.documentKey}`;
  if (documentKey !== shown.documentKey) {
    setShown({ documentKey, count: shown.count + 1 });
    const leaving = last.current;
    // Nothing it still says may reach the documents shown after it. The
    // newest first, right after the shown editor where it already stands:
    // one behind it would be moved, which takes all its blocks out at once.
    if (kept && leaving?.key === key && retiresInPlace(leaving.props.value))
      setRetiring([{ key, props: { ...leaving.props, onChange: ignore, onHeadingsChange: undefined, onTabMarkersChange: undefined } }, ...retiring]);
  } else if (!kept && retiring.length > 0) setRetiring([]);
  // An editor drawn before the pane last showed something else is gone already.
  if (!kept) last.current = null;
  return {
    key,
    drawn: (props) => void (last.current = { key, props }),
    retiring: kept ? retiring : [],
    retired: (done) => setRetiring((list) => list.filter((entry) => entry.key !== done)),
  };
}
