// The bubble that offers words of similar meaning for the selected word or
// two-word phrase, and puts the chosen word in place of the selection.
import type { Editor } from "@tiptap/core";
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { bubblePlacement, type BubblePlace } from "./bubblePlacement";
import { matchCase, synonymPhrase } from "./phrase";
import type { SynonymAnswer, SynonymLookup } from "./synonymLookup";

type Target = { from: number; to: number; text: string; phrase: string };
type Status = { kind: "idle" } | { kind: "loading" } | Exclude<SynonymAnswer, { kind: "aborted" }>;

export interface SynonymBubbleProps {
  editor: Editor;
  /** The editor's scrolling area: the bubble stays inside it. */
  area: RefObject<HTMLElement | null>;
  lookup: SynonymLookup;
}

function selectionTarget(editor: Editor): Target | null {
  const { from, to, empty } = editor.state.selection;
  if (empty) return null;
  const text = editor.state.doc.textBetween(from, to, "\n");
  const parsed = synonymPhrase(text);
  return parsed ? { from, to, text, phrase: parsed.phrase } : null;
}

export function SynonymBubble({ editor, area, lookup }: SynonymBubbleProps) {
  const [target, setTarget] = useState<Target | null>(null);
  const [status, setStatus] = useState<Status>({ kind: "idle" });
  const [place, setPlace] = useState<BubblePlace | null>(null);
  const bubble = useRef<HTMLDivElement>(null);
  const pending = useRef<AbortController | null>(null);
  const targetRef = useRef(target);
  targetRef.current = target;

  const abort = () => {
    pending.current?.abort();
    pending.current = null;
  };

  // The bubble follows the selection; another selection starts afresh.
  useEffect(() => {
    const follow = () => {
      const next = selectionTarget(editor);
      const current = targetRef.current;
      if (next && current && next.from === current.from && next.to === current.to && next.text === current.text) return;
      abort();
      setStatus({ kind: "idle" });
      setTarget(next);
    };
    editor.on("selectionUpdate", follow);
    editor.on("update", follow);
    return () => {
      editor.off("selectionUpdate", follow);
      editor.off("update", follow);
      abort();
    };
  }, [editor]);

  // A press outside the editor closes the bubble.
  useEffect(() => {
    if (!target) return;
    const press = (event: PointerEvent) => {
      const node = event.target as Node;
      if (area.current?.contains(node) || bubble.current?.contains(node)) return;
      abort();
      setTarget(null);
    };
    document.addEventListener("pointerdown", press, true);
    return () => document.removeEventListener("pointerdown", press, true);
  }, [target, area]);

  const reposition = () => {
    const current = targetRef.current;
    const box = area.current?.getBoundingClientRect();
    if (!current || !box || !bubble.current) return;
    const start = editor.view.coordsAtPos(current.from);
    const end = editor.view.coordsAtPos(current.to);
    const selection = { left: Math.min(start.left, end.left), right: Math.max(start.right, end.right), top: Math.min(start.top, end.top), bottom: Math.max(start.bottom, end.bottom) };
    setPlace(bubblePlacement(box, selection, bubble.current.scrollHeight));
  };

  useLayoutEffect(reposition, [target, status]);
  useEffect(() => {
    if (!target) return;
    window.addEventListener("resize", reposition);
    window.addEventListener("scroll", reposition, true);
    return () => {
      window.removeEventListener("resize", reposition);
      window.removeEventListener("scroll", reposition, true);
    };
  }, [target]);

  if (!target) return null;

  const show = () => {
    abort();
    const controller = new AbortController();
    pending.current = controller;
    setStatus({ kind: "loading" });
    void lookup.lookup(target.phrase, controller.signal).then((answer) => {
      if (answer.kind === "aborted" || pending.current !== controller) return;
      pending.current = null;
      setStatus(answer);
    });
  };
  const choose = (word: string) => {
    const { state } = editor;
    editor.view.dispatch(state.tr.insertText(matchCase(target.text, word), target.from, target.to));
    editor.view.focus();
    setTarget(null);
  };
  // Buttons must not take the selection away from the editor.
  const keepSelection = (event: { preventDefault(): void }) => event.preventDefault();

  return (
    <div
      ref={bubble}
      className="synonym-bubble"
      role="dialog"
      aria-label="Synonyms"
      onMouseDown={keepSelection}
      style={place ? { left: place.left, top: place.top, width: place.width, maxHeight: place.maxHeight } : { visibility: "hidden" }}
    >
      {status.kind === "idle" && (
        <button type="button" onClick={show}>
          Show synonyms
        </button>
      )}
      {status.kind === "loading" && <p className="synonym-bubble__note">Looking up...</p>}
      {status.kind === "empty" && <p className="synonym-bubble__note">No synonyms found</p>}
      {status.kind === "error" && (
        <p className="synonym-bubble__note">
          {status.message}{" "}
          <button type="button" onClick={show}>
            Retry
          </button>
        </p>
      )}
      {status.kind === "loaded" && (
        <div className="synonym-bubble__words">
          {status.words.map(({ word }) => (
            <button key={word} type="button" onClick={() => choose(word)}>
              {word}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
